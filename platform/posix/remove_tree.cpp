#include "platform/posix/remove_tree.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

namespace {

// Removes a directory the walk has emptied (or could not): gone, or never
// there, is done; else the failure that kept it, `walk_error` first.
void remove_directory(int dir_fd, const char* name, int walk_error, int& first) {
    if (unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) {
        return;
    }
    if (first == 0) {
        first = walk_error != 0 ? walk_error : errno;
    }
}

} // namespace

int remove_tree_at(int dir_fd, const char* name, int max_depth) {
    struct stat info {};
    if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    if (!S_ISDIR(info.st_mode)) {
        return unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT ? 0 : -1;
    }
    int first = 0;
    const auto keep = [&first](int error) {
        if (first == 0 && error != 0 && error != ENOENT) {
            first = error;
        }
    };
    WalkOptions options;
    options.max_depth = max_depth;
    options.open_up = true;
    const int walked = walk_tree_at(
        dir_fd, name, name, options,
        [&](const WalkEntry& entry) {
            if (entry.stat_error != 0) {
                keep(entry.stat_error);
                return WalkStep::next;
            }
            if (S_ISDIR(entry.info.st_mode)) {
                return WalkStep::descend;
            }
            if (unlinkat(entry.dir_fd, entry.name, 0) != 0) {
                keep(errno);
            }
            return WalkStep::next;
        },
        [&](const WalkEntry& directory, int error) {
            remove_directory(directory.dir_fd, directory.name, error, first);
        });
    const int walk_error = walked == 0 ? 0 : errno;
    // The top decides: once it is gone, nothing of the tree is left.
    if (unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) {
        return 0;
    }
    const int left = errno;
    keep(walk_error);
    keep(left);
    errno = first;
    return -1;
}

int remove_tree(const std::string& path, int max_depth) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.rfind('/');
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : trimmed.substr(0, slash);
    // A handle is enough for the *at calls: removing needs no right to
    // read the parent, only to search and write it.
    const int parent_fd = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0) {
        return errno == ENOENT ? 0 : -1;
    }
    const int removed = remove_tree_at(parent_fd, name.c_str(), max_depth);
    const int failure = errno;
    close(parent_fd);
    errno = failure;
    return removed;
}

} // namespace posix
