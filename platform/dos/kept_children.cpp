// The processes a run keeps for a tool: the channel they are declared on,
// the run's list of them, and their end.

#include "platform/dos/kept_children.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "platform/dos/child_process_internal.h"
#include "platform/dos/errors.h"
#include "platform/dos/run_lock.h"
#include "platform/posix/process_start.h"
#include "platform/posix/write_new.h"
#include "protocol/environment.h"

namespace dos {

namespace {

constexpr int channel_fd = 4; // where a child of the run finds the channel
// One declaration is one write, never torn between two writers.
constexpr size_t longest_declaration = PIPE_BUF;

struct Kept {
    pid_t pid = 0;
    std::string start; // its start time, so that a later process under its pid is never taken
    std::string dir;   // host directory it lives for
};

// In the run: the channel's two ends, made at the first child.
int channel_read = -1;
int channel_write = -1;
// In a child of the run: the end it was handed; looked for once.
int inherited_channel = -1;
bool looked_for_channel = false;

std::vector<Kept> declared; // by the child running now, not yet taken up
std::vector<Kept> kept;     // the run's
std::string pending;        // a declaration not yet whole

bool is_pipe_for_writing(int fd) {
    struct stat info {};
    const int flags = fcntl(fd, F_GETFL);
    return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && flags >= 0 &&
           (flags & O_ACCMODE) == O_WRONLY;
}

// The channel this process was handed, taken once; the variable goes from
// the environment, so that no child of this process believes it has one.
int channel_of_this_child() {
    if (!looked_for_channel) {
        looked_for_channel = true;
        const char* value = ::getenv(protocol::keep_fd_variable);
        if (value != nullptr && std::strcmp(value, "4") == 0 && !holds_run_lock() &&
            is_pipe_for_writing(channel_fd)) {
            inherited_channel = channel_fd;
            (void)fcntl(channel_fd, F_SETFD, FD_CLOEXEC);
        }
        ::unsetenv(protocol::keep_fd_variable);
    }
    return inherited_channel;
}

void end_every_kept() {
    end_kept_within("/");
}

// Every process below `pid` (its children, theirs...), as the kernel lists them.
void descendants_of(pid_t pid, std::vector<pid_t>& out) {
    std::vector<pid_t> queue = {pid};
    for (size_t i = 0; i < queue.size(); ++i) {
        char text[24];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(queue[i]));
        std::vector<pid_t> below;
        children_of(text, below);
        for (pid_t child : below) {
            queue.push_back(child);
            out.push_back(child);
        }
    }
}

// Kills a kept process and everything below it, and waits until all of
// it has gone: what becomes ours is reaped.
void end_kept(const Kept& process) {
    if (posix::process_start_time(process.pid) != process.start) {
        return; // gone already; its pid may be another's by now
    }
    std::vector<pid_t> below;
    descendants_of(process.pid, below);
    kill(process.pid, SIGKILL);
    for (pid_t member : below) {
        kill(member, SIGKILL);
    }
    std::vector<pid_t> all = {process.pid};
    all.insert(all.end(), below.begin(), below.end());
    for (pid_t member : all) {
        int status = 0;
        pid_t got = -1;
        while ((got = waitpid(member, &status, 0)) < 0 && errno == EINTR) {
        }
        if (got < 0) {
            wait_gone(member); // not handed to us (yet): wait until it has ended
            while (waitpid(member, &status, WNOHANG) < 0 && errno == EINTR) {
            }
        }
    }
}

bool within(const std::string& dir, const std::string& top) {
    if (top == "/") {
        return true;
    }
    return dir == top || (dir.size() > top.size() && dir.compare(0, top.size(), top) == 0 &&
                          dir[top.size()] == '/');
}

} // namespace

int keep_channel_for_child() {
    if (!holds_run_lock()) {
        (void)channel_of_this_child(); // so that the variable goes before any child starts
        return -1;
    }
    if (channel_read < 0) {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return -1;
        }
        (void)fcntl(ends[0], F_SETFL, O_NONBLOCK);
        channel_read = ends[0];
        channel_write = ends[1];
        ::setenv(protocol::keep_fd_variable, "4", 1);
    }
    return channel_write;
}

void take_declarations() {
    declared.clear();
    if (channel_read < 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(channel_read, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pending.append(buffer, static_cast<size_t>(got));
    }
    // "PID START DIR" a line; what is not whole is nobody's.
    size_t from = 0;
    for (size_t end = pending.find('\n'); end != std::string::npos;
         end = pending.find('\n', from)) {
        const std::string line = pending.substr(from, end - from);
        from = end + 1;
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos || second + 1 >= line.size()) {
            continue;
        }
        Kept process;
        process.pid = static_cast<pid_t>(std::atol(line.substr(0, first).c_str()));
        process.start = line.substr(first + 1, second - first - 1);
        process.dir = line.substr(second + 1);
        if (process.pid > 0 && !process.start.empty() && process.dir[0] == '/') {
            declared.push_back(process);
        }
    }
    pending.clear();
}

bool spare_declared(pid_t member) {
    for (const Kept& process : kept) {
        if (process.pid == member) {
            return true;
        }
    }
    for (const Kept& process : declared) {
        if (process.pid == member && posix::process_start_time(member) == process.start) {
            if (kept.empty()) {
                std::atexit(end_every_kept);
            }
            kept.push_back(process);
            return true;
        }
    }
    return false;
}

void drop_declarations() {
    declared.clear();
}

void end_kept_within(const std::string& host_path) {
    std::vector<Kept> ending;
    for (const Kept& process : kept) {
        if (within(process.dir, host_path)) {
            ending.push_back(process);
        }
    }
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const Kept& process) { return within(process.dir, host_path); }),
               kept.end());
    for (const Kept& process : ending) {
        end_kept(process);
    }
}

bool can_keep_children() {
    return channel_of_this_child() >= 0;
}

int start_kept_child(const ChildSpec& spec, const char* host_dir, pid_t& pid) {
    pid = -1;
    const int channel = channel_of_this_child();
    if (channel < 0 || spec.host_program == nullptr || spec.argv == nullptr ||
        host_dir == nullptr || host_dir[0] != '/') {
        error = err_access;
        return -1;
    }
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        error = from_host_errno(errno);
        return -1;
    }
    const int in_fd = spec.stdin_fd >= 0 ? spec.stdin_fd : null_fd;
    const int out_fd = spec.stdout_fd >= 0 ? spec.stdout_fd : null_fd;
    const int err_fd = spec.stderr_fd >= 0 ? spec.stderr_fd : out_fd;
    become_subreaper();
    const int failure = start_child(spec, in_fd, out_fd, err_fd, pid, ChildKind::kept);
    close(null_fd);
    if (failure != 0) {
        error = from_host_errno(failure);
        return -1;
    }
    const std::string line =
        std::to_string(pid) + " " + posix::process_start_time(pid) + " " + host_dir + "\n";
    if (line.size() > longest_declaration || posix::write_all(channel, line) != 0) {
        // Undeclared, it would be killed with this tool anyway; it goes now.
        kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        error = err_access;
        return -1;
    }
    return 0;
}

size_t kept_process_count() {
    return kept.size();
}

} // namespace dos
