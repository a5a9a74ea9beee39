/*
 * Spawns programs with their streams tied to descriptors of the test, then collects output and
 * exit state under a deadline. start_program() makes the pipes and the caller's socket pair,
 * spawns the child, and returns a StartedProgram that owns the test's ends. finish_programs()
 * takes those over: it polls them until they are closed, then reaps each child and fills the
 * result of the same index. The two must be paired, or descriptors stay open and the child is
 * never waited for; run_program() does both for a single program.
 */
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "protocol/environment.h"

extern char** environ;

namespace kro_test {

namespace {

// Resetting to -1 makes a second close harmless, which the cleanup paths rely on: they close ends
// that may never have been opened or are closed already.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

long now_ms() {
    timespec ts{};
    // The monotonic clock keeps a deadline right when the system time is set during a run.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A pseudo terminal in place of a pipe: [0] the test's end, [1] the
// program's.
bool open_pty(int ends[2]) {
    // O_NOCTTY keeps the new terminal from becoming the test's controlling terminal. On failure
    // ends[0] may be left open, and start_program() closes it.
    ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0) {
        return false;
    }
    const char* name = ::ptsname(ends[0]);
    ends[1] = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    return ends[1] >= 0;
}

// Sends what the socket takes at once down the caller's line.
void send_at_once(int fd, const std::string& bytes) {
    if (bytes.empty() || fd < 0) {
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // MSG_NOSIGNAL matters because the program may already have exited: the send then fails with
    // an error instead of ending the test with SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)sent;
}

void kill_group(const StartedProgram& started, RunResult& result) {
    // The check is needed because of the negation: a pid of -1, meaning never started or already
    // reaped, would turn into a signal to process 1.
    if (started.pid > 0) {
        ::kill(-started.pid, SIGKILL);
        result.timed_out = true;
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

std::vector<std::string> inherited_environment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    return env;
}

void merge_environment(std::vector<std::string>& environment,
                       const std::vector<std::string>& extra) {
    for (const std::string& entry : extra) {
        // For a bare "NAME" find gives npos, so substr returns the whole entry as the name.
        const std::string name = entry.substr(0, entry.find('='));
        std::erase_if(environment, [&](const std::string& have) {
            // The "=" is part of the comparison, so PATH removes "PATH=/bin" but leaves
            // "PATHEXT=x" alone.
            return have.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (entry.find('=') != std::string::npos) {
            environment.push_back(entry);
        }
    }
}

StartedProgram start_program(const RunSpec& spec) {
    StartedProgram started;
    started.hang_up_after = spec.caller_hangs_up_after;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int caller_pair[2] = {-1, -1};
    int in_pipe[2] = {-1, -1};
    const bool out_ready =
        spec.stdout_on_pty ? open_pty(out_pipe) : ::pipe2(out_pipe, O_CLOEXEC) == 0;
    // Close-on-exec on these descriptors keeps them out of other programs started meanwhile. One
    // that inherited a write end would hold the stream open after its own program had ended.
    if (!out_ready || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        close_fd(out_pipe[0]);
        close_fd(out_pipe[1]);
        return started;
    }
    if (spec.caller_fd >= 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller_pair) != 0) {
        ADD_FAILURE() << "socketpair: " << std::strerror(errno);
        for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) {
            close_fd(*fd);
        }
        return started;
    }

    int run_dir_fd = -1;
    if (!spec.run_directory.empty()) {
        run_dir_fd = ::open(spec.run_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The run directory and a caller on 3 would both claim descriptor 3, so the combination is
        // reported as a failure.
        if (run_dir_fd < 0 || spec.caller_fd == 3) {
            ADD_FAILURE() << "run directory " << spec.run_directory << ": " << std::strerror(errno);
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (spec.stdin_pipe && ::pipe2(in_pipe, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    } else {
        const std::string in_path = spec.stdin_path.empty() ? "/dev/null" : spec.stdin_path;
        posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    }
    // With this end at -1, send_at_once() does nothing and finish_programs() has no caller stream
    // to poll.
    if (spec.caller_gone) {
        close_fd(caller_pair[0]);
    }
    // The child carries out the file actions in the order they are added here, so the order of
    // these blocks matters.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (spec.standard_handles_closed) {
        // The child closes them again just before its exec.
        for (int fd = 0; fd < 3; ++fd) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
    }
    // Comes after the moves onto 1 and 2, because the target number may be that of a pipe end
    // those still had to read from.
    if (spec.caller_fd >= 0) {
        // dup2 clears close-on-exec on the new number.
        posix_spawn_file_actions_adddup2(&actions, caller_pair[1], spec.caller_fd);
    }
    if (run_dir_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, run_dir_fd, 3);
    }
    if (!spec.cwd.empty()) {
        // Added after the open of standard input, so a relative stdin_path is resolved from the
        // test's directory, while a relative program path is resolved from cwd.
        posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
    }
    posix_spawnattr_t attributes;
    init_spawn_attributes(attributes, true);

    std::vector<std::string> words = command_words(spec);
    std::vector<char*> argv = c_strings(words);
    // A copy, because c_strings() needs writable strings and the run lock entry must not leak into
    // the caller's spec.
    std::vector<std::string> env_copy = spec.environment;
    if (run_dir_fd >= 0) {
        merge_environment(env_copy, {std::string(protocol::run_lock_variable) + "=3"});
    }
    std::vector<char*> envp = c_strings(env_copy);

    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, spec.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The test must give up its copies of the child's ends. While it held a write end open,
    // reading the other end would never report end of file and finish_programs() would run to its
    // deadline.
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    close_fd(caller_pair[1]);
    close_fd(in_pipe[0]);
    close_fd(run_dir_fd);
    // posix_spawn returns the error number itself. The pid in started stays -1 here, so
    // finish_programs() skips the wait and leaves exit_status at -1.
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn " << spec.program << ": " << std::strerror(spawned);
        close_fd(in_pipe[1]);
        close_fd(out_pipe[0]);
        close_fd(err_pipe[0]);
        close_fd(caller_pair[0]);
        return started;
    }
    started.pid = pid;
    started.fds[0] = out_pipe[0];
    started.fds[1] = err_pipe[0];
    started.fds[2] = caller_pair[0];
    started.stdin_fd = in_pipe[1];
    send_at_once(started.fds[2], spec.caller_sends);
    return started;
}

std::vector<RunResult> finish_programs(std::vector<StartedProgram>& started, int deadline_seconds) {
    std::vector<RunResult> results(started.size());
    const long deadline = now_ms() + static_cast<long>(deadline_seconds) * 1000;
    bool killed = false;
    for (;;) {
        std::vector<pollfd> polls;
        // Closed streams are left out of polls, so its index says nothing by itself; where gives
        // the program and stream for each entry.
        std::vector<std::pair<size_t, int>> where;
        for (size_t r = 0; r < started.size(); ++r) {
            for (int i = 0; i < 3; ++i) {
                if (started[r].fds[i] >= 0) {
                    polls.push_back(pollfd{started[r].fds[i], POLLIN, 0});
                    where.emplace_back(r, i);
                }
            }
        }
        if (polls.empty()) {
            break;
        }
        const long left = deadline - now_ms();
        if (left <= 0 && !killed) {
            // The program's tools run in sessions of their own; the
            // program's group is what a hang leaves behind to kill.
            for (size_t r = 0; r < started.size(); ++r) {
                kill_group(started[r], results[r]);
            }
            killed = true;
        }
        // Five seconds of grace after the kill: with a deadline of 240 seconds, reading stops at
        // about 245 even if some process still holds a stream open.
        if (killed && left <= -5000) {
            // A child of the program keeps a pipe open: stop reading.
            for (StartedProgram& s : started) {
                for (int& fd : s.fds) {
                    close_fd(fd);
                }
            }
            break;
        }
        // Waits no longer than the time left and at most a second: 350 ms left waits 350, 2500 ms
        // left waits 1000. Past the deadline it looks again every 200 ms.
        const int wait_ms = left > 0 ? static_cast<int>(std::min(left, 1000L)) : 200;
        const int ready = ::poll(polls.data(), polls.size(), wait_ms);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (size_t k = 0; k < polls.size() && ready > 0; ++k) {
            if (polls[k].revents == 0) {
                continue;
            }
            const auto [r, i] = where[k];
            // The order must match StartedProgram::fds, since i indexes both.
            std::string* sinks[3] = {&results[r].out, &results[r].err, &results[r].caller};
            char buffer[8192];
            const ssize_t n = ::read(polls[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
                // Checked after the append, so caller can hold more than the mark: with a mark of
                // 10 and a first read of 300 bytes, all 300 are kept and then the line is closed.
                if (i == 2 && started[r].hang_up_after >= 0 &&
                    static_cast<long>(sinks[i]->size()) >= started[r].hang_up_after) {
                    close_fd(started[r].fds[i]); // the caller drops the line
                }
            } else if (n == 0 || errno != EINTR) {
                // Errors other than EINTR count as the end of the stream too. A pseudo terminal
                // needs this, as on Linux its read fails with EIO once the program's side is
                // closed.
                close_fd(started[r].fds[i]);
            }
        }
    }
    for (size_t r = 0; r < started.size(); ++r) {
        // Held open until the output streams are done, so a program reading standard input gets no
        // end of file before that.
        close_fd(started[r].stdin_fd);
        if (started[r].pid <= 0) {
            continue;
        }
        int status = 0;
        for (;;) {
            // WNOHANG keeps the deadline in force for a program that closed its streams but runs
            // on. It is looked at every 10 ms, and killed once the time is up.
            const pid_t got = ::waitpid(started[r].pid, &status, WNOHANG);
            if (got == started[r].pid || (got < 0 && errno != EINTR)) {
                break;
            }
            if (now_ms() > deadline) {
                kill_group(started[r], results[r]);
            }
            ::usleep(10000);
        }
        if (WIFEXITED(status)) {
            results[r].exit_status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            results[r].signal = WTERMSIG(status);
        }
        // The number may be reused once the child is reaped, so it is cleared to keep later calls
        // from waiting for or killing a stranger.
        started[r].pid = -1;
    }
    return results;
}

RunResult run_program(const RunSpec& spec) {
    std::vector<StartedProgram> started{start_program(spec)};
    return finish_programs(started, spec.deadline_seconds)[0];
}

std::string built_program(const std::string& name) {
    return std::string(KROSCAN_BUILD_DIR) + "/" + name;
}

RunResult run_built(const std::string& name, const std::vector<std::string>& arguments) {
    RunSpec spec;
    spec.program = built_program(name);
    spec.arguments = arguments;
    spec.environment = base_environment();
    return run_program(spec);
}

void init_spawn_attributes(posix_spawnattr_t& attributes, bool own_process_group) {
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    // Ignored signals stay ignored across an exec. A test run started with SIGHUP ignored, as
    // under nohup, would otherwise pass that on to the program.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_process_group) {
        // Group 0 means a new group numbered like the child's pid, which is what lets kill_group()
        // address the group as -pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    // The signal sets and the group stored above take effect only through these flags.
    posix_spawnattr_setflags(&attributes, flags);
}

std::vector<std::string> command_words(const RunSpec& spec) {
    std::vector<std::string> words;
    words.push_back(spec.argv0.empty() ? spec.program : spec.argv0);
    words.insert(words.end(), spec.arguments.begin(), spec.arguments.end());
    return words;
}

// Takes the words by non-const reference because argv and envp want char*. Adding to the vector or
// changing a word afterwards can leave the pointers dangling.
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
