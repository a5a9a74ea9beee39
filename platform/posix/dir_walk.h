#pragma once
// Walking a directory tree by descriptor: every directory is opened
// relative to the one that holds it (openat with O_NOFOLLOW|O_DIRECTORY)
// and read through fdopendir, so a symlink met below the top is never
// followed, even when a directory is swapped for one while the walk runs:
// the walk then fails to enter it (ENOTDIR) instead of leaving the tree.
// One of the Linux side's own file helpers (see read_file.h), not part of
// the DOS layer the system sees.

#include <climits>
#include <functional>
#include <string>

#include <sys/stat.h>

namespace posix {

// As deep as any host path reaches (every level takes a name and a
// slash): a walk with this limit goes wherever a path-based one could.
constexpr int path_depth_limit = PATH_MAX / 2;

// One entry the walk meets ("." and ".." are none).
struct WalkEntry {
    int dir_fd = -1;            // the open directory that holds it, for *at calls
    const char* name = nullptr; // its name there
    std::string path;           // the top's path, "/", the names on the way
    struct stat info {};        // the entry itself (a link as a link); zero when not had
    int stat_error = 0;         // errno of that fstatat, 0 when `info` holds
    int depth = 1;              // 1 for an entry of the top itself
};

// What the walk does after a visit.
enum class WalkStep {
    next,    // on to the next entry
    descend, // walk this directory next, then go on
    stop,    // end the whole walk now
};

struct WalkOptions {
    // Entries deeper than this are not reached: a directory at this depth
    // is not entered (its WalkDone gets ENAMETOOLONG). 1: the top's own
    // entries only.
    int max_depth = 1;
    // The top itself may be reached through a link, as a directory a sysop
    // names may be. Nothing below it ever is.
    bool follow_top = false;
    // A directory that lacks its owner's read, write or search permission
    // gets them before it is read: the tree is ours, and is being removed.
    bool open_up = false;
};

// Called for every entry, in the order the directory lists them. Entries
// are read before the first visit, so a visit may remove or add entries.
using WalkVisit = std::function<WalkStep(const WalkEntry& entry)>;

// Called after a directory a visit descended into: `error` 0 when it was
// walked, else the errno that kept the walk out of it or from reading it.
using WalkDone = std::function<void(const WalkEntry& directory, int error)>;

// Walks the directory `top`. Returns 0 (walked, or stopped by a visit), or
// -1 with errno when `top` could not be opened and read.
int walk_tree(const std::string& top, const WalkOptions& options, const WalkVisit& visit,
              const WalkDone& done = nullptr);

// The same for the directory `name` in the open directory `dir_fd`, its
// entries' paths starting with `path`. The directory is never reached
// through a link.
int walk_tree_at(int dir_fd, const char* name, const std::string& path, const WalkOptions& options,
                 const WalkVisit& visit, const WalkDone& done = nullptr);

} // namespace posix
