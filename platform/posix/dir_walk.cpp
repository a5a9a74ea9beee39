#include "platform/posix/dir_walk.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace posix {

namespace {

constexpr mode_t owner_all = S_IRWXU;

// Opens a directory that refused reading (EACCES) once its owner may
// read, write and search it. The mode is changed without following a link
// (a directory swapped for one meanwhile fails instead), and the directory
// is then opened as any other.
int open_opened_up(int dir_fd, const char* name) {
    struct stat info {};
    if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        fchmodat(dir_fd, name, (info.st_mode | owner_all) & 07777, AT_SYMLINK_NOFOLLOW) != 0) {
        errno = EACCES;
        return -1;
    }
    return openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the directory `name` of `dir_fd` for reading; a link in its place
// fails (ENOTDIR) unless `follow`.
int open_directory(int dir_fd, const char* name, bool follow, bool open_up) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = openat(dir_fd, name, flags);
    if (fd < 0 && errno == EACCES && open_up && !follow) {
        fd = open_opened_up(dir_fd, name);
    }
    if (fd >= 0 && open_up) {
        struct stat info {};
        if (fstat(fd, &info) == 0 && (info.st_mode & owner_all) != owner_all) {
            fchmod(fd, (info.st_mode | owner_all) & 07777);
        }
    }
    return fd;
}

std::string joined(const std::string& path, const char* name) {
    if (path.empty()) {
        return name;
    }
    return path.back() == '/' ? path + name : path + "/" + name;
}

// Walks the open directory `fd` (which it closes) at `depth`. Returns 0, or
// the errno that kept it from reading the directory; `stopped` once a
// visit said so.
int walk_open(int fd, const std::string& path, int depth, const WalkOptions& options,
              const WalkVisit& visit, const WalkDone& done, bool& stopped) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        const int failure = errno;
        close(fd);
        return failure;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : names) {
        WalkEntry entry;
        entry.dir_fd = dirfd(dir);
        entry.name = name.c_str();
        entry.path = joined(path, name.c_str());
        entry.depth = depth;
        if (fstatat(entry.dir_fd, entry.name, &entry.info, AT_SYMLINK_NOFOLLOW) != 0) {
            entry.stat_error = errno;
            entry.info = {};
        }
        const WalkStep step = visit(entry);
        if (step == WalkStep::stop) {
            stopped = true;
            break;
        }
        if (step != WalkStep::descend) {
            continue;
        }
        int error = ENAMETOOLONG;
        if (depth < options.max_depth) {
            const int sub = open_directory(entry.dir_fd, entry.name, false, options.open_up);
            error = sub < 0 ? errno
                            : walk_open(sub, entry.path, depth + 1, options, visit, done, stopped);
        }
        if (stopped) {
            break;
        }
        if (done) {
            done(entry, error);
        }
    }
    closedir(dir);
    return 0;
}

int walk_from(int fd, const std::string& path, const WalkOptions& options, const WalkVisit& visit,
              const WalkDone& done) {
    if (fd < 0) {
        return -1;
    }
    bool stopped = false;
    const int failure = walk_open(fd, path, 1, options, visit, done, stopped);
    if (failure != 0) {
        errno = failure;
        return -1;
    }
    return 0;
}

} // namespace

int walk_tree(const std::string& top, const WalkOptions& options, const WalkVisit& visit,
              const WalkDone& done) {
    const int fd = open_directory(AT_FDCWD, top.c_str(), options.follow_top, options.open_up);
    return walk_from(fd, top, options, visit, done);
}

int walk_tree_at(int dir_fd, const char* name, const std::string& path, const WalkOptions& options,
                 const WalkVisit& visit, const WalkDone& done) {
    const int fd = open_directory(dir_fd, name, false, options.open_up);
    return walk_from(fd, path, options, visit, done);
}

} // namespace posix
