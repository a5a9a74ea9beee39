#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace kro_test {

namespace {

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Reads every open descriptor until all reach end of file.
void drain(int fds[3], std::string* sinks[3]) {
    for (;;) {
        pollfd polls[3];
        int count = 0;
        int index[3];
        for (int i = 0; i < 3; ++i) {
            if (fds[i] >= 0) {
                polls[count] = pollfd{fds[i], POLLIN, 0};
                index[count++] = i;
            }
        }
        if (count == 0) {
            return;
        }
        if (::poll(polls, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int k = 0; k < count; ++k) {
            if (polls[k].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(polls[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[index[k]]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close_fd(fds[index[k]]);
            }
        }
    }
}

} // namespace

std::vector<std::string> base_environment() {
    std::vector<std::string> env;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    return env;
}

RunResult run_program(const RunSpec& spec) {
    RunResult result;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int caller_pair[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    if (spec.caller_fd >= 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller_pair) != 0) {
        ADD_FAILURE() << "socketpair: " << std::strerror(errno);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in_pipe[2] = {-1, -1};
    if (spec.stdin_pipe && ::pipe2(in_pipe, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (spec.caller_gone) {
        close_fd(caller_pair[0]);
    }
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (spec.caller_fd >= 0) {
        // dup2 clears close-on-exec on the new number.
        posix_spawn_file_actions_adddup2(&actions, caller_pair[1], spec.caller_fd);
    }
    if (!spec.cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
    }
    posix_spawnattr_t attributes;
    init_spawn_attributes(attributes, false);

    std::vector<std::string> words = command_words(spec);
    std::vector<char*> argv = kro_test::c_strings(words);
    std::vector<std::string> env_copy = spec.environment;
    std::vector<char*> envp = kro_test::c_strings(env_copy);

    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, spec.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    close_fd(caller_pair[1]);
    close_fd(in_pipe[0]);
    if (spawned != 0) {
        close_fd(in_pipe[1]);
        ADD_FAILURE() << "posix_spawn " << spec.program << ": " << std::strerror(spawned);
        close_fd(out_pipe[0]);
        close_fd(err_pipe[0]);
        close_fd(caller_pair[0]);
        return result;
    }

    int fds[3] = {out_pipe[0], err_pipe[0], caller_pair[0]};
    std::string* sinks[3] = {&result.out, &result.err, &result.caller};
    drain(fds, sinks);
    close_fd(in_pipe[1]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

void init_spawn_attributes(posix_spawnattr_t& attributes, bool own_process_group) {
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_process_group) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
}

std::vector<std::string> command_words(const RunSpec& spec) {
    std::vector<std::string> words;
    words.push_back(spec.argv0.empty() ? spec.program : spec.argv0);
    words.insert(words.end(), spec.arguments.begin(), spec.arguments.end());
    return words;
}

std::vector<char*> c_strings(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace kro_test
