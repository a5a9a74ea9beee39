#pragma once
// Copying whole files a piece at a time, so that an upload of any size is
// copied in a bounded buffer. One of the Linux side's own file helpers (see
// read_file.h), not part of the DOS layer the system sees.

#include <cstddef>
#include <string>

#include <sys/types.h>

#include "platform/posix/read_file.h"

namespace posix {

// The buffer a copy goes through (read_pieces').
constexpr size_t copy_piece_bytes = read_piece_bytes;

// Which side of a copy failed.
enum class CopyFault {
    none,
    create, // the new file could not be made
    read,   // the source could not be opened or read
    write,  // the new file could not be written or finished
};

// Copies what is left of `in` into `out`, to the end of `in`. Returns 0,
// or -1 with errno and `fault` set.
int copy_stream(int in, int out, CopyFault* fault = nullptr);

// Opens `from` as open_for_reading does with `from_flags` (ReadFrom) and
// copies it whole into `out`. Returns 0, or -1 with errno and `fault` set.
int copy_file_into(const std::string& from, int from_flags, int out, CopyFault* fault = nullptr);

// A new file `to` (create_new: never replacing; `mode`; `flags` as for
// finish_new) holding the whole of `from`, which is opened only once `to`
// was made. On failure nothing is left under `to`. Returns 0, or -1 with
// errno and `fault` set.
int copy_file_new(const std::string& from, int from_flags, const std::string& to, mode_t mode,
                  int flags, CopyFault* fault = nullptr);

} // namespace posix
