/*
 * Replaces a file by way of a temporary one made next to it, so that the old content stays until
 * the new is ready. make_beside or write_beside creates the temporary file and hands back its name
 * in `made`; put_in_place later renames it over the original. The original must exist throughout,
 * as its mode is copied.
 */
#include "tools/checked_rewrite.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/file_bytes.h"

namespace tools {

namespace {

int open_beside(const std::string& path, const std::string& suffix, std::string& made) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    std::string pattern = path + ".kro-XXXXXX" + suffix;
    int fd = mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        perror(path.c_str());
        return -1;
    }
    // mkostemps creates the file with mode 0600, so the original's permission bits are set by
    // hand.
    if (fchmod(fd, info.st_mode & 07777) != 0) {
        close(fd);
        unlink(pattern.c_str());
        return -1;
    }
    made = pattern;
    return fd;
}

} // namespace

int make_beside(const std::string& path, const std::string& suffix, std::string& made) {
    int fd = open_beside(path, suffix, made);
    if (fd < 0) {
        return -1;
    }
    if (close(fd) != 0) {
        unlink(made.c_str());
        return -1;
    }
    return 0;
}

int write_beside(const std::string& path, const std::string& suffix, const std::string& bytes,
                 std::string& made) {
    int fd = open_beside(path, suffix, made);
    if (fd < 0) {
        return -1;
    }
    const bool written = write_all(fd, bytes) == 0 && fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even when the write
    // failed.
    if (close(fd) != 0 || !written) {
        unlink(made.c_str());
        return -1;
    }
    return 0;
}

// `made` is used up either way: renamed on success, deleted on failure. Both names lie in one
// directory, which lets rename swap them in a single step.
int put_in_place(const std::string& made, const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || chmod(made.c_str(), info.st_mode & 07777) != 0 ||
        rename(made.c_str(), path.c_str()) != 0) {
        unlink(made.c_str());
        return -1;
    }
    return 0;
}

} // namespace tools
