#include "tools/extract/checked_rewrite.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/write_new.h"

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
    const bool written = posix::write_all(fd, bytes) == 0 && fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
        unlink(made.c_str());
        return -1;
    }
    return 0;
}

int copy_beside(const std::string& path, const std::string& suffix, std::string& made) {
    const int in = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        return -1;
    }
    struct stat info {};
    const int out =
        fstat(in, &info) == 0 && S_ISREG(info.st_mode) ? open_beside(path, suffix, made) : -1;
    if (out < 0) {
        close(in);
        return -1;
    }
    bool copied = true;
    std::string buffer(1 << 16, '\0');
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        if (posix::write_all(out, buffer.substr(0, static_cast<size_t>(got))) != 0) {
            copied = false;
            break;
        }
    }
    close(in);
    if (close(out) != 0 || !copied) {
        unlink(made.c_str());
        return -1;
    }
    return 0;
}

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
