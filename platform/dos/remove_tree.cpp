// Removing a whole directory tree, every step relative to an open
// directory (posix::remove_tree_at), so that no symlink met on the way is
// ever followed.

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/dos/child_process_internal.h"
#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/path_resolve.h"
#include "platform/posix/remove_tree.h"

namespace dos {

namespace {

// Deeper than this is no tree the layer's callers make; it ends the walk
// rather than the descriptors.
constexpr int max_depth = 128;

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
    // What a tool left running for this tree's sake ends with it (the
    // tree's own name as it stands: a link there is removed, not followed).
    char* real_parent = realpath(parent.c_str(), nullptr);
    if (real_parent != nullptr) {
        const std::string top = real_parent;
        std::free(real_parent);
        end_kept_within((top == "/" ? "" : top) + "/" + resolved.name);
    }
    const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0) {
        error = from_host_errno(errno);
        return -1;
    }
    index_before_change(resolved.dir);
    const int failure =
        posix::remove_tree_at(parent_fd, resolved.name.c_str(), max_depth) == 0 ? 0 : errno;
    close(parent_fd);
    if (failure != 0) {
        error = from_host_errno(failure);
        return -1;
    }
    index_note_removed(resolved.dir, resolved.name);
    return 0;
}

} // namespace dos
