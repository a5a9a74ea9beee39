#pragma once
// Removing a whole directory tree on the descriptor walk of dir_walk.h: a
// symlink met anywhere, the top included, is removed itself and what it
// names stays; a directory swapped for a link while the removal runs is
// not entered. Directories that lack their owner's permissions are opened
// up first (a member may have been a read-only directory). One of the Linux
// side's own file helpers (see read_file.h), not part of the DOS layer the
// system sees.

#include <string>

#include "platform/posix/dir_walk.h"

namespace posix {

// Removes `name` of the open directory `dir_fd` with everything below it;
// a directory `max_depth` levels below it is not entered (what it holds
// stays, ENAMETOOLONG).
// Returns 0 once nothing of it is left (nothing there is nothing left),
// else -1 with the errno of the first entry that could not be removed.
int remove_tree_at(int dir_fd, const char* name, int max_depth = path_depth_limit);

// The same for a path; the directories on the way to its last name are
// reached as the path says. The last name may be no "." or ".." (EINVAL).
int remove_tree(const std::string& path, int max_depth = path_depth_limit);

} // namespace posix
