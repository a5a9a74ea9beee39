#include "platform/dos/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/dos/child_process_internal.h"
#include "platform/dos/errors.h"
#include "platform/pc/video.h"

extern char** environ;

namespace dos {

namespace {

// What the child reports through the close-on-exec pipe when it cannot
// become the program: the host errno of the step that failed.
[[noreturn]] void child_fail(int report_fd, int host_errno) {
    ssize_t ignored = write(report_fd, &host_errno, sizeof host_errno);
    (void)ignored;
    _exit(127);
}

// Moves `fd` above the standard three so that the dup2 calls that follow
// cannot overwrite a source that another one still needs.
int lift(int fd, int report_fd) {
    int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (lifted < 0) {
        child_fail(report_fd, errno);
    }
    return lifted;
}

void close_all_from_3_except(int keep) {
    // close_range is there on every kernel we run on; the loop is only
    // for an old one.
    bool done = close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0 &&
                close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0;
    if (!done) {
        long max_fd = sysconf(_SC_OPEN_MAX);
        if (max_fd < 0 || max_fd > 65536) {
            max_fd = 65536;
        }
        for (int fd = 3; fd < max_fd; ++fd) {
            if (fd != keep) {
                close(fd);
            }
        }
    }
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void become_child(const ChildSpec& spec, int in_fd, int out_fd, int err_fd,
                               int report_fd) {
    if (setsid() < 0) {
        child_fail(report_fd, errno);
    }

    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            sigaction(sig, &dfl, nullptr); // the C library's reserved ones refuse: harmless
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    int in_high = lift(in_fd, report_fd);
    int out_high = lift(out_fd, report_fd);
    int err_high = lift(err_fd, report_fd);
    if (dup2(in_high, 0) < 0 || dup2(out_high, 1) < 0 || dup2(err_high, 2) < 0) {
        child_fail(report_fd, errno);
    }
    close_all_from_3_except(report_fd);

    if (spec.cwd != nullptr && chdir(spec.cwd) < 0) {
        child_fail(report_fd, errno);
    }
    execve(spec.host_program, spec.argv, environ);
    child_fail(report_fd, errno);
}

int wait_retrying(pid_t pid, int& status) {
    for (;;) {
        pid_t got = waitpid(pid, &status, 0);
        if (got == pid) {
            return 0;
        }
        if (got < 0 && errno != EINTR) {
            return -1;
        }
    }
}

// Waits until the child has ended or `timeout_s` has passed; the child is
// left unreaped (a zombie keeps its process group id from being reused).
// Returns true when it ended in time.
bool wait_ended(pid_t pid, unsigned timeout_s) {
    if (timeout_s == 0) {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
            if (errno != EINTR) {
                return true; // nothing to wait for: let the reap report it
            }
        }
        return true;
    }

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const long long budget_ms = static_cast<long long>(timeout_s) * 1000;
    // Through syscall(): the C library's own declaration lacks C linkage.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        siginfo_t info{};
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0) {
            if (info.si_pid == pid) {
                break;
            }
        } else if (errno != EINTR) {
            break;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long elapsed_ms =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
        if (elapsed_ms >= budget_ms) {
            if (pidfd >= 0) {
                close(pidfd);
            }
            return false;
        }
        long long left_ms = budget_ms - elapsed_ms;
        if (pidfd >= 0) {
            pollfd pfd{pidfd, POLLIN, 0};
            poll(&pfd, 1, static_cast<int>(left_ms > 1000 ? 1000 : left_ms));
        } else {
            // Without a pidfd (an old kernel) look again every 10 ms.
            timespec nap{0, 10 * 1000 * 1000};
            nanosleep(&nap, nullptr);
        }
    }
    if (pidfd >= 0) {
        close(pidfd);
    }
    return true;
}

// Ends every process of the session the child leads: its own process group
// at once, then whatever moved to another group of the session. The leader
// is still unreaped, so the session id cannot have been given to another.
void kill_session(pid_t leader) {
    kill(-leader, SIGKILL);
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        pid_t member = static_cast<pid_t>(std::atol(entry->d_name));
        // getsid is one call where reading /proc/PID/stat took three, and
        // this runs over every process of the host after every child.
        if (member != leader && getsid(member) == leader) {
            // Not our child, so it cannot be reaped here; wait until it
            // has ended (a pidfd turns readable then), so that nothing of
            // the session runs on once the call has returned.
            int pidfd = static_cast<int>(syscall(SYS_pidfd_open, member, 0));
            kill(member, SIGKILL);
            if (pidfd >= 0) {
                pollfd pfd{pidfd, POLLIN, 0};
                while (poll(&pfd, 1, 1000) < 0 && errno == EINTR) {
                }
                close(pidfd);
            }
        }
    }
    closedir(proc);
}

} // namespace

int default_output_fd(int& opened_fd) {
    opened_fd = -1;
    if (pc::video_access_enabled()) {
        return console::output_fd();
    }
    opened_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return opened_fd;
}

int run_child(const ChildSpec& spec, ChildResult& result) {
    result = ChildResult{};
    if (spec.host_program == nullptr || spec.argv == nullptr) {
        error = err_invalid;
        return -1;
    }

    int null_in = -1;
    int in_fd = spec.stdin_fd;
    if (in_fd < 0) {
        null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        in_fd = null_in;
    }
    int null_out = -1;
    int out_fd = spec.stdout_fd;
    if (out_fd < 0) {
        out_fd = default_output_fd(null_out);
    }
    int err_fd = spec.stderr_fd >= 0 ? spec.stderr_fd : out_fd;

    auto close_opened = [&] {
        if (null_in >= 0) {
            close(null_in);
        }
        if (null_out >= 0) {
            close(null_out);
        }
    };
    if (in_fd < 0 || out_fd < 0) {
        error = from_host_errno(errno);
        close_opened();
        return -1;
    }

    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) < 0) {
        error = from_host_errno(errno);
        close_opened();
        return -1;
    }

    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        become_child(spec, in_fd, out_fd, err_fd, report[1]);
    }
    close(report[1]);
    close_opened();
    if (pid < 0) {
        close(report[0]);
        error = err_no_memory; // the host could not make a process: DOS's "not enough memory"
        return -1;
    }

    int child_errno = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    close(report[0]);

    if (got == static_cast<ssize_t>(sizeof child_errno)) {
        int status = 0;
        wait_retrying(pid, status);
        error = from_host_errno(child_errno);
        return -1;
    }

    // The program runs. Whatever it started in its session goes with it
    // when it ends or runs out of time, so nothing is left running.
    bool in_time = wait_ended(pid, spec.timeout_s);
    kill_session(pid);
    if (!in_time) {
        kill(pid, SIGKILL); // in case the session could not be signalled
    }
    int status = 0;
    if (wait_retrying(pid, status) < 0) {
        error = from_host_errno(errno);
        return -1;
    }
    if (!in_time) {
        result.timed_out = true;
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return 0;
}

} // namespace dos
