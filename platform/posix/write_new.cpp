/*
 * Creates files, directories and names without overwriting what is there. write_new_file creates
 * the name exclusively, writes everything, then lets finish_new set the mode, sync and close. When
 * a step after the create fails, it unlinks the name and reports that step's errno, not one from
 * the cleanup.
 */
#include "platform/posix/write_new.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

int write_all(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns 0 sets no errno, so one is supplied here; trying again instead
        // could loop forever.
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = EIO;
            }
            return -1;
        }
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

int write_all(int fd, const std::string& bytes) {
    return write_all(fd, bytes.data(), bytes.size());
}

int create_new(const std::string& path, mode_t mode) {
    // O_EXCL fails on any name there, a dangling link too; O_NOFOLLOW says
    // so once more for the reader.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int finish_new(int fd, mode_t mode, int flags) {
    int failure = 0;
    if ((flags & new_file_exact_mode) != 0 && fchmod(fd, mode) != 0) {
        failure = errno;
    }
    // The sync comes after the mode change so that it covers the new mode as well as the contents.
    if (failure == 0 && (flags & new_file_sync) != 0 && fsync(fd) != 0) {
        failure = errno;
    }
    // The close runs even after an earlier failure, but its own error counts only if nothing
    // failed before it.
    if (close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        errno = failure;
        return -1;
    }
    return 0;
}

int write_new_file(const std::string& path, const std::string& bytes, mode_t mode, int flags) {
    const int fd = create_new(path, mode);
    if (fd < 0) {
        return -1;
    }
    if (write_all(fd, bytes) != 0) {
        const int failure = errno;
        close(fd);
        unlink(path.c_str());
        errno = failure;
        return -1;
    }
    if (finish_new(fd, mode, flags) != 0) {
        // finish_new has already closed the descriptor, so only the name is left to remove.
        const int failure = errno;
        unlink(path.c_str());
        errno = failure;
        return -1;
    }
    return 0;
}

int create_unique(const std::string& prefix, const std::string& suffix, std::string& made) {
    std::string pattern = prefix + "XXXXXX" + suffix;
    // The six X characters are replaced in place, and the suffix length tells where they end: 4
    // for ".zip".
    const int fd = mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    made = pattern;
    return fd;
}

int create_unique_directory(const std::string& prefix, std::string& made) {
    std::string pattern = prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return -1;
    }
    made = pattern;
    return 0;
}

int move_new(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only these two errors lead to the fallback; others, such as EEXIST for a taken name, are
    // final.
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // A file system without the flag: a second name, which link() never
    // takes from another file, then the first goes.
    if (link(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    // If the old name cannot be removed, the new one is withdrawn so the file does not stay under
    // both.
    if (unlink(from.c_str()) != 0) {
        const int failure = errno;
        unlink(to.c_str());
        errno = failure;
        return -1;
    }
    return 0;
}

} // namespace posix
