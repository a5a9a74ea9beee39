/*
 * Copies a file in full under a temporary name and gives it its real name last, so that a
 * half-written copy never stands under `to`.
 */
#include "event/file_moves.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/copy_file.h"
#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"

int copy_no_replace(const std::string& from, const std::string& to, const std::string& temporary) {
    const int in = posix::open_for_reading(from, posix::read_regular_only | posix::read_no_follow);
    if (in < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(in, &info) != 0) {
        // close() may change errno, so the reason for the failure is kept across it.
        const int failure = errno;
        close(in);
        errno = failure;
        return -1;
    }
    unlink(temporary.c_str());
    const mode_t mode = info.st_mode & 07777;
    const int out = posix::create_new(temporary, mode);
    if (out < 0) {
        const int failure = errno;
        close(in);
        errno = failure;
        return -1;
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    int result = posix::copy_stream(in, out);
    int failure = errno;
    close(in);
    // Set after the last write, which would otherwise move the modification time on.
    if (result == 0 && futimens(out, times) != 0) {
        result = -1;
        failure = errno;
    }
    // Called even after a failed copy, but its own error counts only when nothing failed before,
    // so errno tells of the first failure.
    if (posix::finish_new(out, mode, posix::new_file_sync | posix::new_file_exact_mode) != 0 &&
        result == 0) {
        result = -1;
        failure = errno;
    }
    if (result == 0 && posix::move_new(temporary, to) == 0) {
        return 0;
    }
    if (result == 0) {
        result = -1;
        failure = errno;
    }
    unlink(temporary.c_str());
    errno = failure;
    return result;
}
