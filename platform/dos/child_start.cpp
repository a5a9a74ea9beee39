// Starting a child: a process that shares this one's memory until its
// exec, set up as the layer's children must be.

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "platform/dos/child_process_internal.h"
#include "platform/dos/run_lock.h"

extern char** environ;

namespace dos {

namespace {

// What the new process needs to become the program, filled in by the
// parent before the start; `failure` is the only thing the child writes.
struct ChildStart {
    const char* program = nullptr;
    char* const* argv = nullptr;
    const char* cwd = nullptr;
    int fds[3] = {-1, -1, -1}; // become 0, 1 and 2
    int lock_fd = -1;          // becomes 3, when the run holds a lock
    int keep_fd = -1;          // becomes 4, the keep channel of a run
    bool parent_death = true;  // the parent-death signal, for every child but a kept one
    pid_t parent = 0;
    bool limited = false;
    rlimit size{};
    rlimit core{};
    volatile int failure = 0; // host errno of the step that failed
};

[[noreturn]] __attribute__((no_sanitize_address)) void child_fail(ChildStart& start,
                                                                  int host_errno) {
    start.failure = host_errno != 0 ? host_errno : EINVAL;
    _exit(127);
}

// Runs in the new process, in this one's memory until the exec (the parent
// waits meanwhile), so it only makes system calls and writes nothing but
// `failure`. Every signal is blocked when it starts.
__attribute__((no_sanitize_address)) int child_main(void* context) {
    ChildStart& start = *static_cast<ChildStart*>(context);
    // No handler of the parent may run here, and what the parent ignores
    // the program must not: every disposition back to its default.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (sig != SIGKILL && sig != SIGSTOP && sigaction(sig, nullptr, &old) == 0 &&
            old.sa_handler != SIG_DFL) {
            struct sigaction fresh {};
            fresh.sa_handler = SIG_DFL;
            sigaction(sig, &fresh, nullptr);
        }
    }
    // The program ends when its parent does, however the parent ends (the
    // BBS kills a node's run whole): a tool left running would go on
    // writing into the work directory of the node's next run. The adapters
    // start their tools the same way, so it holds all the way down.
    if (start.parent_death && prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        child_fail(start, errno);
    }
    if (getppid() != start.parent) {
        _exit(127); // the parent is gone already: nothing to start for
    }
    if (setsid() < 0) {
        child_fail(start, errno);
    }
    for (int i = 0; i < 3; ++i) {
        if (dup2(start.fds[i], i) < 0) {
            child_fail(start, errno);
        }
    }
    int first_closed = 3;
    if (start.lock_fd >= 0) {
        if (dup2(start.lock_fd, 3) < 0) {
            child_fail(start, errno);
        }
        first_closed = 4;
    }
    if (start.keep_fd >= 0) {
        // Only ever after the lock: a child of a run holds both.
        if (first_closed != 4 || dup2(start.keep_fd, 4) < 0) {
            child_fail(start, errno != 0 ? errno : EBADF);
        }
        first_closed = 5;
    }
    if (close_range(static_cast<unsigned>(first_closed), ~0U, 0) != 0) {
        for (int fd = first_closed; fd < 65536; ++fd) {
            close(fd); // an old kernel without close_range
        }
    }
    if (start.cwd != nullptr && chdir(start.cwd) != 0) {
        child_fail(start, errno);
    }
    // A limit asked for and not to be had is no start without it.
    if (start.limited &&
        (setrlimit(RLIMIT_FSIZE, &start.size) != 0 || setrlimit(RLIMIT_CORE, &start.core) != 0)) {
        child_fail(start, errno);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(start.program, start.argv, environ);
    child_fail(start, errno);
}

// The limits of a child whose files may not pass `max_bytes`: the soft file
// size limit lowered to it (never above the hard one), and no core file.
bool file_limits(unsigned long long max_bytes, rlimit& size, rlimit& core) {
    if (getrlimit(RLIMIT_FSIZE, &size) != 0 || getrlimit(RLIMIT_CORE, &core) != 0) {
        return false;
    }
    const rlim_t wanted = static_cast<rlim_t>(max_bytes);
    if (size.rlim_max == RLIM_INFINITY || wanted < size.rlim_max) {
        size.rlim_cur = wanted;
    } else {
        size.rlim_cur = size.rlim_max;
    }
    core.rlim_cur = 0;
    return true;
}

// The new process's stack until it execs. One start at a time: the layer
// is single-threaded, and the parent waits while the child uses it.
alignas(64) unsigned char child_stack[256 * 1024];

} // namespace

// Starts the program the way posix_spawn does (a process sharing this
// one's memory until its exec, so no page tables are copied), with what
// posix_spawn cannot give: the parent-death signal. The child gets a
// session of its own, default dispositions for every signal, an empty
// signal mask and only the three descriptors given, the run's lock as
// descriptor 3 when the run holds one and, from a run, its keep channel as
// descriptor 4. Returns 0, or the host errno of the
// step that failed (exec's own included).
int start_child(const ChildSpec& spec, int in_fd, int out_fd, int err_fd, pid_t& pid,
                ChildKind kind) {
    // Lifted above descriptor 3 first, so that no dup2 overwrites a source
    // that another one still needs; close-on-exec, so that the copies
    // themselves stay here.
    ChildStart start;
    start.program = spec.host_program;
    start.argv = spec.argv;
    start.cwd = spec.cwd;
    start.parent = getpid();
    const int sources[3] = {in_fd, out_fd, err_fd};
    int failure = 0;
    for (int i = 0; i < 3 && failure == 0; ++i) {
        start.fds[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 4);
        if (start.fds[i] < 0) {
            failure = errno;
        }
    }
    const int lock = run_lock_descriptor();
    if (failure == 0 && lock >= 0) {
        start.lock_fd = fcntl(lock, F_DUPFD_CLOEXEC, 4);
        if (start.lock_fd < 0) {
            failure = errno;
        }
    }
    start.parent_death = kind == ChildKind::waited;
    const int keep = kind == ChildKind::waited ? keep_channel_for_child() : -1;
    if (failure == 0 && keep >= 0 && start.lock_fd >= 0) {
        start.keep_fd = fcntl(keep, F_DUPFD_CLOEXEC, 5);
        if (start.keep_fd < 0) {
            failure = errno;
        }
    }
    if (failure == 0 && spec.max_file_bytes != 0) {
        start.limited = true;
        if (!file_limits(spec.max_file_bytes, start.size, start.core)) {
            failure = errno != 0 ? errno : EPERM;
        }
    }
    if (failure == 0) {
        sigset_t every;
        sigset_t saved;
        sigfillset(&every);
        pthread_sigmask(SIG_SETMASK, &every, &saved);
        pid = clone(child_main, child_stack + sizeof child_stack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                    &start);
        const int clone_errno = errno;
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        if (pid < 0) {
            failure = clone_errno;
        } else if (start.failure != 0) {
            failure = start.failure;
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            pid = -1;
        }
    }
    for (int fd : start.fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (start.lock_fd >= 0) {
        close(start.lock_fd);
    }
    if (start.keep_fd >= 0) {
        close(start.keep_fd);
    }
    return failure;
}

} // namespace dos
