#include "platform/dos/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/dos/child_process_internal.h"
#include "platform/dos/errors.h"
#include "platform/dos/run_lock.h"
#include "platform/pc/video.h"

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
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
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

// Starts the program the way posix_spawn does (a process sharing this
// one's memory until its exec, so no page tables are copied), with what
// posix_spawn cannot give: the parent-death signal. The child gets a
// session of its own, default dispositions for every signal, an empty
// signal mask and only the three descriptors given, and the run's lock as
// descriptor 3 when the run holds one. Returns 0, or the host errno of the
// step that failed (exec's own included).
int start_child(const ChildSpec& spec, int in_fd, int out_fd, int err_fd, pid_t& pid) {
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
    return failure;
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

enum class WaitEnd { ended, timed_out, stopped };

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

// Waits until a process that is not our child has ended: a pidfd turns
// readable then. Gives up after a second of a process that will not go.
void wait_gone(pid_t member) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, member, 0));
    if (pidfd >= 0) {
        pollfd pfd{pidfd, POLLIN, 0};
        while (poll(&pfd, 1, 1000) < 0 && errno == EINTR) {
        }
        close(pidfd);
    }
}

// As the subreaper of its descendants, this process is handed every one
// whose parent ends, instead of init. Every member of a child's session
// descends from the child, so all of them then stay in our own process
// tree, which is far smaller than the host's list of processes.
bool tree_walk = false;

void become_subreaper() {
    static bool tried = false;
    if (tried) {
        return;
    }
    tried = true;
    // The walk reads the kernel's list of each task's children.
    tree_walk =
        access("/proc/thread-self/children", R_OK) == 0 && prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

// Appends the children of every thread of process `pid` ("self": ours).
void children_of(const char* pid, std::vector<pid_t>& out) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/task", pid);
    DIR* tasks = opendir(path);
    if (tasks == nullptr) {
        return; // ended meanwhile
    }
    while (dirent* task = readdir(tasks)) {
        if (task->d_name[0] < '0' || task->d_name[0] > '9') {
            continue;
        }
        char list[320];
        std::snprintf(list, sizeof list, "/proc/%s/task/%s/children", pid, task->d_name);
        int fd = open(list, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::string text;
        char buffer[1024];
        ssize_t got = 0;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(got));
        }
        close(fd);
        const char* p = text.c_str();
        char* end = nullptr;
        for (long child = std::strtol(p, &end, 10); end != p; child = std::strtol(p, &end, 10)) {
            out.push_back(static_cast<pid_t>(child));
            p = end;
        }
    }
    closedir(tasks);
}

// Our own children just before the child started. A child of ours that is
// not among them once the child has ended (the child apart) can only have
// been handed to us from the child's tree: the program starts nothing
// while it waits for the child.
std::vector<pid_t> children_before;

// The session's members in our tree: killed, and reaped when they are our
// own (handed to us). A killed member's children come to us in turn, so
// the walk repeats until it finds none. A process that left the session
// (setsid) is handed to us too once its parent ends: it goes as well.
void kill_session_in_tree(pid_t leader) {
    const pid_t self = getpid();
    for (int pass = 0; pass < 64; ++pass) {
        std::vector<pid_t> direct;
        children_of("self", direct);
        std::vector<std::pair<pid_t, pid_t>> queue; // process, its parent
        for (pid_t child : direct) {
            queue.emplace_back(child, self);
        }
        bool found = false;
        for (size_t i = 0; i < queue.size(); ++i) {
            const auto [member, parent] = queue[i];
            const bool escaped =
                parent == self && std::find(children_before.begin(), children_before.end(),
                                            member) == children_before.end();
            if (member != leader && (getsid(member) == leader || escaped)) {
                found = true;
                kill(member, SIGKILL);
                if (parent == self) {
                    int status = 0;
                    while (waitpid(member, &status, 0) < 0 && errno == EINTR) {
                    }
                } else {
                    wait_gone(member);
                }
                continue;
            }
            // Outside the session, or the leader: what it started may be
            // in the session still.
            char text[24];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(member));
            std::vector<pid_t> below;
            children_of(text, below);
            for (pid_t child : below) {
                queue.emplace_back(child, member);
            }
        }
        if (!found) {
            return;
        }
    }
}

// Ends every process of the session the child leads: its own process group
// at once, then whatever moved to another group of the session. The leader
// is still unreaped, so the session id cannot have been given to another.
void kill_session(pid_t leader) {
    kill(-leader, SIGKILL);
    if (tree_walk) {
        // The walk starts once the leader has ended (it stays unreaped):
        // its children have been handed to us by then. While it is still
        // dying they belong to neither of us, and the walk would miss them.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        kill_session_in_tree(leader);
        return;
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        pid_t member = static_cast<pid_t>(std::atol(entry->d_name));
        if (member != leader && getsid(member) == leader) {
            // Not our child, so it cannot be reaped here; wait until it
            // has ended, so that nothing of the session runs on once the
            // call has returned.
            kill(member, SIGKILL);
            wait_gone(member);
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

    become_subreaper();
    children_before.clear();
    if (tree_walk) {
        children_of("self", children_before);
    }
    pid_t pid = -1;
    int failure = start_child(spec, in_fd, out_fd, err_fd, pid);
    close_opened();
    if (failure != 0) {
        // ENOMEM and EAGAIN (no process to be had) are DOS's "not enough memory".
        error = from_host_errno(failure);
        return -1;
    }

    // The program runs. Whatever it started in its session goes with it
    // when it ends or runs out of time, so nothing is left running.
    const WaitEnd end = wait_ended(pid, spec);
    const bool in_time = end == WaitEnd::ended;
    kill_session(pid);
    if (!in_time) {
        kill(pid, SIGKILL); // in case the session could not be signalled
    }
    int status = 0;
    if (wait_retrying(pid, status) < 0) {
        error = from_host_errno(errno);
        return -1;
    }
    result.timed_out = end == WaitEnd::timed_out;
    result.stopped = end == WaitEnd::stopped;
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return 0;
}

} // namespace dos
