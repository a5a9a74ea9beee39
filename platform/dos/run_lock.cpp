/*
 * Keeps one run at a time in a directory through an exclusive flock on a descriptor of it.
 * hold_run_lock waits for the lock, stores the descriptor and sets the variable that announces it
 * to children. In a child, run_lock_descriptor adopts the inherited descriptor on its first call.
 */
#include "platform/dos/run_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/errors.h"
#include "platform/dos/paths.h"
#include "protocol/environment.h"

namespace dos {

namespace {

constexpr const char* lock_variable = protocol::run_lock_variable;
constexpr int inherited_fd = 3; // where run_child puts the lock in a child

int held_fd = -1;
bool looked_for_inherited = false;
bool taken_here = false; // hold_run_lock took it: this process is the run

bool is_directory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int hold_run_lock(const char* dos_dir) {
    char host[host_path_max] = {};
    if (host_path(dos_dir, host, sizeof host) != 0) {
        return -1;
    }
    const int fd = ::open(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = from_host_errno(errno);
        return -1;
    }
    int result = 0;
    // The wait has no time limit, and a signal merely restarts it.
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = from_host_errno(errno);
        ::close(fd);
        return -1;
    }
    if (held_fd >= 0 && held_fd != inherited_fd) {
        ::close(held_fd);
    }
    held_fd = fd;
    // Without this, run_lock_descriptor would see the variable set below and replace held_fd with
    // descriptor 3.
    looked_for_inherited = true;
    taken_here = true;
    ::setenv(lock_variable, "3", 1);
    return 0;
}

bool holds_run_lock() {
    return taken_here;
}

int run_lock_descriptor() {
    if (!looked_for_inherited) {
        looked_for_inherited = true;
        const char* value = ::getenv(lock_variable);
        // The variable alone is not enough: descriptor 3 must also be an open directory.
        if (value != nullptr && std::strcmp(value, "3") == 0 && is_directory(inherited_fd)) {
            held_fd = inherited_fd;
        }
    }
    return held_fd;
}

} // namespace dos
