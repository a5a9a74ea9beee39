// The end of a child's session: whatever the child started in it goes
// when the child goes, so nothing is left running.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/child_process_internal.h"

namespace dos {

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

namespace {

// As the subreaper of its descendants, this process is handed every one
// whose parent ends, instead of init. Every member of a child's session
// descends from the child, so all of them then stay in our own process
// tree, which is far smaller than the host's list of processes.
bool tree_walk = false;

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
            // What the child declared kept (and came from its tree) stays.
            if (member != leader && (getsid(member) == leader || escaped) &&
                !spare_declared(member)) {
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

} // namespace

void become_subreaper() {
    // Once per process: a forked copy of this one is no subreaper until it
    // asks for itself.
    static pid_t tried_in = 0;
    if (tried_in == getpid()) {
        return;
    }
    tried_in = getpid();
    // The walk reads the kernel's list of each task's children.
    tree_walk =
        access("/proc/thread-self/children", R_OK) == 0 && prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

void note_children_before() {
    children_before.clear();
    if (tree_walk) {
        children_of("self", children_before);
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

} // namespace dos
