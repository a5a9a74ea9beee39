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
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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

struct FileLimits {
    rlimit size{};
    rlimit core{};
};

// posix_spawn has no attribute for resource limits, and the child takes
// them from this process as it is made: the soft limits are lowered just
// around the spawn (nothing here writes a file then) and put back after.
bool limit_files(unsigned long long max_bytes, FileLimits& saved) {
    if (getrlimit(RLIMIT_FSIZE, &saved.size) != 0 || getrlimit(RLIMIT_CORE, &saved.core) != 0) {
        return false;
    }
    rlimit size = saved.size;
    const rlim_t wanted = static_cast<rlim_t>(max_bytes);
    if (size.rlim_max == RLIM_INFINITY || wanted < size.rlim_max) {
        size.rlim_cur = wanted;
    } else {
        size.rlim_cur = size.rlim_max;
    }
    rlimit core = saved.core;
    core.rlim_cur = 0;
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) {
        return false;
    }
    if (setrlimit(RLIMIT_CORE, &core) != 0) {
        setrlimit(RLIMIT_FSIZE, &saved.size);
        return false;
    }
    return true;
}

void restore_files(const FileLimits& saved) {
    setrlimit(RLIMIT_FSIZE, &saved.size);
    setrlimit(RLIMIT_CORE, &saved.core);
}

// Starts the program through posix_spawn, which makes the process without
// copying this one's page tables as fork did for every child. The child
// gets a session of its own, default dispositions for every signal, an
// empty signal mask and only the three descriptors given. Returns 0, or
// the host errno of the step that failed (exec's own included).
int start_child(const ChildSpec& spec, int in_fd, int out_fd, int err_fd, pid_t& pid) {
    // Lifted above the standard three first, so that no dup2 overwrites a
    // source that another one still needs; close-on-exec, so that the
    // copies themselves stay here.
    const int sources[3] = {in_fd, out_fd, err_fd};
    int lifted[3] = {-1, -1, -1};
    int failure = 0;
    for (int i = 0; i < 3 && failure == 0; ++i) {
        lifted[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 3);
        if (lifted[i] < 0) {
            failure = errno;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool have_actions = false;
    bool have_attributes = false;
    if (failure == 0) {
        failure = posix_spawn_file_actions_init(&actions);
        have_actions = failure == 0;
    }
    if (failure == 0) {
        failure = posix_spawnattr_init(&attributes);
        have_attributes = failure == 0;
    }
    for (int i = 0; i < 3 && failure == 0; ++i) {
        failure = posix_spawn_file_actions_adddup2(&actions, lifted[i], i);
    }
    if (failure == 0) {
        failure = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    if (failure == 0 && spec.cwd != nullptr) {
        failure = posix_spawn_file_actions_addchdir_np(&actions, spec.cwd);
    }
    sigset_t every;
    sigset_t none;
    sigfillset(&every);
    sigemptyset(&none);
    if (failure == 0) {
        failure = posix_spawnattr_setsigdefault(&attributes, &every);
    }
    if (failure == 0) {
        failure = posix_spawnattr_setsigmask(&attributes, &none);
    }
    if (failure == 0) {
        failure = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                            POSIX_SPAWN_SETSIGMASK);
    }
    if (failure == 0) {
        // A limit asked for and not to be had is no start without it.
        FileLimits saved;
        const bool limited = spec.max_file_bytes != 0;
        if (limited && !limit_files(spec.max_file_bytes, saved)) {
            failure = errno != 0 ? errno : EPERM;
        } else {
            failure =
                posix_spawn(&pid, spec.host_program, &actions, &attributes, spec.argv, environ);
            if (limited) {
                restore_files(saved);
            }
        }
    }
    if (have_actions) {
        posix_spawn_file_actions_destroy(&actions);
    }
    if (have_attributes) {
        posix_spawnattr_destroy(&attributes);
    }
    for (int fd : lifted) {
        if (fd >= 0) {
            close(fd);
        }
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
