#pragma once
// Moving and copying an upload between the board's directories and the
// scanner's home without ever replacing a file: a name that another file
// holds stays that file's. Every move is one rename (a reader sees the file
// whole or not at all); a copy across file systems is made whole under a
// temporary name of the caller's and only then given its name.

#include <string>

// Moves `from` to `to` on one file system: renameat2 with RENAME_NOREPLACE,
// or link() then unlink() where the file system has no such rename. 0, or
// -1 with errno: EEXIST when `to` is taken (nothing moved), EXDEV when the
// two lie on different file systems.
int move_no_replace(const std::string& from, const std::string& to);

// Copies the regular file `from` whole (never through a link) as `to`:
// into `temporary` first (removed before, made afresh, synced to disk, with
// the mode and times of `from`), then linked to `to`; the temporary goes
// and `from` stays. `temporary` and `to` lie in one directory. 0, or -1 with
// errno (EEXIST when `to` is taken); nothing is left under either name then.
int copy_no_replace(const std::string& from, const std::string& to, const std::string& temporary);
