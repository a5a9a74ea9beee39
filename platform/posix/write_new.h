#pragma once
// Writing files (and making directories) that did not exist before: a name
// that is taken is never written through, replaced or followed. One of the Linux side's own file
// helpers (see read_file.h), not part of the DOS layer the system sees.

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace posix {

// How a new file is finished (flags, or'd).
enum NewFile : int {
    // fsync before close: on the disk before anything relies on it.
    new_file_sync = 1,
    // The mode exactly as given, whatever the umask.
    new_file_exact_mode = 2,
};

// Writes all of `bytes` to `fd`, going on after short writes. Returns 0,
// or -1 with errno.
int write_all(int fd, const char* bytes, size_t size);
int write_all(int fd, const std::string& bytes);

// Creates `path` for writing (close-on-exec) with `mode` (less the umask).
// A name already there, a symlink included, is left alone: -1 with EEXIST.
// Returns the descriptor, or -1 with errno.
int create_new(const std::string& path, mode_t mode);

// Finishes a file just made on `fd` as `flags` say and closes `fd`: the
// exact mode, the fsync. Returns 0, or -1 with errno (`fd` closed all the
// same; removing the file is the caller's).
int finish_new(int fd, mode_t mode, int flags);

// A new file `path` holding `bytes` (create_new, then finish_new). On
// failure nothing is left under the name. Returns 0, or -1 with errno.
int write_new_file(const std::string& path, const std::string& bytes, mode_t mode, int flags = 0);

// Creates a new file, mode 0600, close-on-exec, named `prefix`, six
// characters no other file there holds, and `suffix`. Returns the
// descriptor and the name in `made`, or -1 with errno.
int create_unique(const std::string& prefix, const std::string& suffix, std::string& made);

// Moves `from` to the name `to`, which must not be taken (a symlink
// included), in one rename (a reader sees the file whole or not at all):
// renameat2 with RENAME_NOREPLACE, or link() then unlink() where the file
// system has no such rename. 0, or -1 with errno: EEXIST when `to` is taken
// (nothing moved), EXDEV when the two lie on different file systems.
int move_new(const std::string& from, const std::string& to);

// Creates a new directory, mode 0700, named `prefix` and six characters no
// other name there holds. Returns 0 and its path in `made`, or -1 with errno.
int create_unique_directory(const std::string& prefix, std::string& made);

} // namespace posix
