#pragma once
// Moving and copying an upload between the board's directories and the
// scanner's home without ever replacing a file: a name that another file
// holds stays that file's. Every move is one rename (posix::move_new); a
// copy across file systems is made whole under a temporary name of the
// caller's and only then given its name.

#include <string>

// Copies the regular file `from` whole (never through a link) as `to`:
// into `temporary` first (removed before, made afresh, synced to disk, with
// the mode and times of `from`), then moved to `to` (posix::move_new);
// `from` stays. `temporary` and `to` lie in one directory. 0, or -1 with
// errno (EEXIST when `to` is taken); nothing is left under either name then.
int copy_no_replace(const std::string& from, const std::string& to, const std::string& temporary);
