// Removing a whole directory tree, every step relative to an open
// directory, so that no symlink met on the way is ever followed.

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/path_resolve.h"

namespace dos {

namespace {

// Deeper than this is no tree the layer's callers make; it ends the walk
// rather than the descriptors.
constexpr int max_depth = 128;

int remove_entry(int dir_fd, const char* name, int depth);

// Empties the open directory `fd` (which the call closes). Returns 0 or the
// host errno of the first entry that could not be removed.
int empty_directory(int fd, int depth) {
    // Entries of a read-only directory cannot be removed; it is ours to open up.
    struct stat st {};
    if (fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) {
        fchmod(fd, st.st_mode | S_IRWXU);
    }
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
    int failure = 0;
    for (const std::string& name : names) {
        const int result = remove_entry(dirfd(dir), name.c_str(), depth);
        if (failure == 0) {
            failure = result;
        }
    }
    closedir(dir);
    return failure;
}

int remove_entry(int dir_fd, const char* name, int depth) {
    struct stat st {};
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
    }
    if (depth >= max_depth) {
        return ENAMETOOLONG;
    }
    const int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int failure = empty_directory(fd, depth + 1);
    if (failure != 0) {
        return failure;
    }
    return unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

} // namespace

int remove_tree(const char* path) {
    ResolvedPath resolved;
    if (resolve_path(path, Resolve::existing, false, resolved) != 0) {
        // Nothing there is nothing left; a path that cannot be had at all
        // is another matter.
        return error == err_not_found || error == err_path_not_found ? 0 : -1;
    }
    if (resolved.name.empty() || resolved.name == "." || resolved.name == "..") {
        error = err_access; // a drive, the root or a parent is no tree to remove
        return -1;
    }
    const std::string parent = resolved.dir.empty() ? "." : resolved.dir;
    const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0) {
        error = from_host_errno(errno);
        return -1;
    }
    index_before_change(resolved.dir);
    const int failure = remove_entry(parent_fd, resolved.name.c_str(), 0);
    close(parent_fd);
    if (failure != 0) {
        error = from_host_errno(failure);
        return -1;
    }
    index_note_removed(resolved.dir, resolved.name);
    return 0;
}

} // namespace dos
