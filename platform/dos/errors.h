#pragma once
// Error numbers of the DOS run time, in DOS's own numbering, mapped from
// the host's errno by every call of this layer that fails.

namespace dos {

constexpr int err_none = 0;
constexpr int err_not_found = 2;      // ENOENT: file or program not found
constexpr int err_path_not_found = 3; // a directory of the path is missing
constexpr int err_too_many_open = 4;  // EMFILE
constexpr int err_access = 5;         // EACCES: access denied, also a sharing conflict
constexpr int err_bad_handle = 6;     // EBADF
constexpr int err_no_memory = 8;      // ENOMEM: not enough memory (also a failed fork)
constexpr int err_bad_format = 11;    // the program exists but is no executable
constexpr int err_no_more_files = 18; // find-next reached the end
constexpr int err_invalid = 19;       // EINVAL
constexpr int err_exists = 35;        // EEXIST

// The run time's errno: set by a failing call, left alone by a good one.
extern int error;

// Maps a host errno value to the DOS number.
int from_host_errno(int host_errno);

} // namespace dos
