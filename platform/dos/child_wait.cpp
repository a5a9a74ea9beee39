// Waiting for a child: to its end, its time limit or its watch's word.

#include <cerrno>
#include <ctime>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "platform/dos/child_process_internal.h"

namespace dos {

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

// Waits until the child has ended, `timeout_s` has passed or the ChildSpec's
// keep_going answers false; the child is left unreaped (a zombie keeps its
// process group id from being reused).
WaitEnd wait_ended(pid_t pid, const ChildSpec& spec) {
    const unsigned timeout_s = spec.timeout_s;
    const bool watched = spec.keep_going != nullptr;
    if (timeout_s == 0 && !watched) {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
            if (errno != EINTR) {
                return WaitEnd::ended; // nothing to wait for: let the reap report it
            }
        }
        return WaitEnd::ended;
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
        if (timeout_s != 0 && elapsed_ms >= budget_ms) {
            if (pidfd >= 0) {
                close(pidfd);
            }
            return WaitEnd::timed_out;
        }
        if (watched && !spec.keep_going(spec.keep_going_context)) {
            if (pidfd >= 0) {
                close(pidfd);
            }
            return WaitEnd::stopped;
        }
        long long left_ms = timeout_s != 0 ? budget_ms - elapsed_ms : 1000;
        const long long nap_ms = watched ? 100 : 1000;
        if (pidfd >= 0) {
            pollfd pfd{pidfd, POLLIN, 0};
            poll(&pfd, 1, static_cast<int>(left_ms > nap_ms ? nap_ms : left_ms));
        } else {
            // Without a pidfd (an old kernel) look again every 10 ms.
            timespec nap{0, 10 * 1000 * 1000};
            nanosleep(&nap, nullptr);
        }
    }
    if (pidfd >= 0) {
        close(pidfd);
    }
    return WaitEnd::ended;
}

} // namespace dos
