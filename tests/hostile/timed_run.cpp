/*
 * Starts programs with posix_spawn, collects what they write and kills those still running at a
 * deadline. start_run sets up the descriptors, spawns one program and hands back its pid with the
 * test's ends; finish_runs polls those ends for a whole set of programs, then reaps each one.
 * timed_run joins the two for a single program, sending the caller's bytes in between. A Started
 * carries the state from one to the other: finish_runs sets each descriptor to -1 as it closes it
 * and each pid to -1 once reaped, so -1 means nothing is left to do there.
 */
#include "tests/hostile/timed_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/program_runner.h"
#include <gtest/gtest.h>

namespace hostile {

namespace {

// Takes the descriptor by reference so that -1 replaces it: a second call does nothing, and the
// poll loop in finish_runs leaves the entry out.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The monotonic clock keeps a deadline right when the system time is set during a run. 12 s and
// 345678901 ns give 12345.
long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

// A pseudo terminal in place of a pipe: [0] the test's end, [1] the
// program's.
bool open_pty(int ends[2]) {
    ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The program's end can be opened only after grantpt and unlockpt have succeeded, hence this
    // order before ptsname.
    if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0) {
        return false;
    }
    const char* name = ::ptsname(ends[0]);
    ends[1] = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    return ends[1] >= 0;
}

// On failure the test is marked failed and the Started comes back with pid and descriptors at -1;
// finish_runs then returns an untouched result for it.
Started start_run(const kro_test::RunSpec& spec, bool stdout_on_pty) {
    Started started;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int caller_pair[2] = {-1, -1};
    const bool out_ready = stdout_on_pty ? open_pty(out_pipe) : ::pipe2(out_pipe, O_CLOEXEC) == 0;
    if (!out_ready || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return started;
    }
    // A negative caller_fd means no caller's line. A socket pair, not a pipe, because bytes go
    // both ways: caller_sends down, the program's answers back.
    if (spec.caller_fd >= 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller_pair) != 0) {
        ADD_FAILURE() << "socketpair: " << std::strerror(errno);
        return started;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The actions run in the child in the order added. Every pipe end is close-on-exec, but a dup2
    // copy is not, so the program keeps the copies and loses the originals.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (spec.caller_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, caller_pair[1], spec.caller_fd);
    }
    if (!spec.cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
    }
    posix_spawnattr_t attributes;
    kro_test::init_spawn_attributes(attributes, true);

    std::vector<std::string> words = kro_test::command_words(spec);
    std::vector<char*> argv = kro_test::c_strings(words);
    std::vector<std::string> env_copy = spec.environment;
    std::vector<char*> envp = kro_test::c_strings(env_copy);

    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, spec.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The test must give up its copies of the program's ends, or reading the other ends would
    // never report end of file and finish_runs would wait until the deadline.
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    close_fd(caller_pair[1]);
    // posix_spawn returns the error number itself, so strerror gets `spawned` and not errno.
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn " << spec.program << ": " << std::strerror(spawned);
        close_fd(out_pipe[0]);
        close_fd(err_pipe[0]);
        close_fd(caller_pair[0]);
        return started;
    }
    started.pid = pid;
    started.fds[0] = out_pipe[0];
    started.fds[1] = err_pipe[0];
    started.fds[2] = caller_pair[0];
    return started;
}

std::vector<TimedResult> finish_runs(std::vector<Started>& started, int deadline_seconds,
                                     long hang_up_after) {
    std::vector<TimedResult> results(started.size());
    const long deadline = now_ms() + static_cast<long>(deadline_seconds) * 1000;
    bool killed = false;
    for (;;) {
        // Rebuilt each round, so closed descriptors drop out. `where` runs parallel to `polls` and
        // gives the program and stream of each entry.
        std::vector<pollfd> polls;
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
                if (started[r].pid > 0) {
                    ::kill(-started[r].pid, SIGKILL);
                    results[r].timed_out = true;
                }
            }
            killed = true;
        }
        // Five seconds of grace after the deadline, in which output still in the pipes is read.
        if (killed && left <= -5000) {
            // A child of the program keeps a pipe open: stop reading.
            for (Started& s : started) {
                for (int& fd : s.fds) {
                    close_fd(fd);
                }
            }
            break;
        }
        // With 2500 ms left poll waits 1000, with 300 left it waits 300; past the deadline it
        // wakes every 200 ms to check the grace period.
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
            std::string* sinks[3] = {&results[r].run.out, &results[r].run.err,
                                     &results[r].run.caller};
            char buffer[8192];
            const ssize_t n = ::read(polls[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
                // Checked after each read, so a limit of 100 can leave more than 100 bytes in the
                // result: all of a read is kept.
                if (i == 2 && hang_up_after >= 0 &&
                    static_cast<long>(sinks[i]->size()) >= hang_up_after) {
                    close_fd(started[r].fds[i]); // the caller drops the line
                }
            } else if (n == 0 || errno != EINTR) {
                // Covers end of file and read errors alike; a pseudo terminal's test end reports
                // EIO on Linux once the program's end is closed.
                close_fd(started[r].fds[i]);
            }
        }
    }
    for (size_t r = 0; r < started.size(); ++r) {
        if (started[r].pid <= 0) {
            continue;
        }
        int status = 0;
        for (;;) {
            // A program can close its outputs and run on, so the wait does not block: it polls
            // every 10 ms and the deadline still holds.
            const pid_t got = ::waitpid(started[r].pid, &status, WNOHANG);
            if (got == started[r].pid || (got < 0 && errno != EINTR)) {
                break;
            }
            if (now_ms() > deadline) {
                ::kill(-started[r].pid, SIGKILL);
                results[r].timed_out = true;
            }
            ::usleep(10000);
        }
        if (WIFEXITED(status)) {
            results[r].run.exit_status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            results[r].run.signal = WTERMSIG(status);
        }
        started[r].pid = -1;
    }
    return results;
}

TimedResult timed_run(const TimedSpec& timed) {
    std::vector<Started> started{start_run(timed.spec, timed.stdout_on_pty)};
    if (!timed.caller_sends.empty() && started[0].fds[2] >= 0) {
        // What the socket takes at once; the rest of a flood is dropped.
        const int fd = started[0].fds[2];
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Nothing reads the program's output yet, so a blocking send could leave both sides
        // waiting. MSG_NOSIGNAL keeps a program that has already gone from killing the test with
        // SIGPIPE.
        const ssize_t sent =
            ::send(fd, timed.caller_sends.data(), timed.caller_sends.size(), MSG_NOSIGNAL);
        (void)sent;
    }
    return finish_runs(started, timed.deadline_seconds, timed.caller_hangs_up_after)[0];
}

} // namespace hostile
