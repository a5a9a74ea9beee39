#include "tools/extract/checked_rewrite.h"

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/copy_file.h"
#include "platform/posix/read_file.h"
#include "platform/posix/replace_file.h"
#include "platform/posix/write_new.h"

namespace tools {

namespace {

// A new empty file beside `path` under a fresh name ending in `suffix`,
// with path's mode; told on stderr when it cannot be made.
int open_beside(const std::string& path, const std::string& suffix, std::string& made) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    posix::Sibling how;
    how.suffix = suffix;
    how.mode = info.st_mode & 07777;
    const int fd = posix::open_sibling(path, how, made);
    if (fd < 0) {
        perror(path.c_str());
    }
    return fd;
}

// Closes what was written beside a file (fsync'd first when `sync`);
// whatever failed, nothing is left of it.
int close_beside(int fd, bool written, bool sync, const std::string& made) {
    if (posix::finish_new(fd, 0, sync ? posix::new_file_sync : 0) != 0 || !written) {
        unlink(made.c_str());
        return -1;
    }
    return 0;
}

// Copies the regular file `from` into a new file beside `path`.
int copy_beside_of(const std::string& from, const std::string& path, const std::string& suffix,
                   bool sync, std::string& made) {
    const int in = posix::open_for_reading(from, posix::read_regular_only);
    if (in < 0) {
        return -1;
    }
    const int out = open_beside(path, suffix, made);
    if (out < 0) {
        close(in);
        return -1;
    }
    const bool copied = posix::copy_stream(in, out) == 0;
    close(in);
    return close_beside(out, copied, sync, made);
}

} // namespace

int make_beside(const std::string& path, const std::string& suffix, std::string& made) {
    const int fd = open_beside(path, suffix, made);
    if (fd < 0) {
        return -1;
    }
    return close_beside(fd, true, false, made);
}

int write_beside(const std::string& path, const std::string& suffix, const std::string& bytes,
                 std::string& made) {
    const int fd = open_beside(path, suffix, made);
    if (fd < 0) {
        return -1;
    }
    return close_beside(fd, posix::write_all(fd, bytes) == 0, true, made);
}

int copy_beside(const std::string& path, const std::string& suffix, std::string& made) {
    return copy_beside_of(path, path, suffix, false, made);
}

int put_in_place(const std::string& made, const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || chmod(made.c_str(), info.st_mode & 07777) != 0) {
        unlink(made.c_str());
        return -1;
    }
    return posix::rename_into_place(made, path);
}

int replace_file(const std::string& path, const std::string& bytes,
                 const std::function<bool(const std::string& written)>& check) {
    std::string made;
    if (write_beside(path, "", bytes, made) != 0) {
        return -1;
    }
    if (check && !check(made)) {
        unlink(made.c_str());
        return -1;
    }
    return put_in_place(made, path);
}

int replace_by_copy(const std::string& path, const std::string& from) {
    std::string made;
    if (copy_beside_of(from, path, "", true, made) != 0) {
        return -1;
    }
    return put_in_place(made, path);
}

} // namespace tools
