#pragma once
// Whole-file reads. platform/posix/ holds the Linux side's own file helpers:
// kro-tool's adapters, kro-install, the WWIV 5 event and the DOS layer's
// own workings call them. They are not part of the DOS layer the system
// sees: the system (driver/, session/, output/, archive/, host/) calls no
// POSIX, and none of these either.

#include <cstddef>
#include <functional>
#include <string>

namespace posix {

// What a read takes from behind a name (flags, or'd).
enum ReadFrom : int {
    // Whatever opens: a FIFO waits for its writer, a directory fails at read.
    read_any_file = 0,
    // A regular file alone, never waiting on open: a FIFO or a device would
    // hold the reader past every time limit (EISDIR or EINVAL otherwise).
    read_regular_only = 1,
    // A symlink in the name's last place is refused (ELOOP).
    read_no_follow = 2,
};

// Opens `path` read-only as `from` says. Returns the descriptor
// (close-on-exec, blocking), or -1 with errno.
int open_for_reading(const std::string& path, int from);

// The most one read takes: a file of any size passes through this much
// memory at a time.
constexpr size_t read_piece_bytes = 64 * 1024;

// What takes each piece a read hands on: 0 to go on, -1 to end the read
// (with errno set).
using ReadPiece = std::function<int(const char* piece, size_t size)>;

// Reads what `fd` holds from where it stands to its end a piece at a time,
// handing each to `take` (a hash, a check, a copy), never the whole file
// in memory. Returns 0, or -1 with errno when a read or `take` failed.
int read_pieces(int fd, const ReadPiece& take);

// Reads what `fd` holds from where it stands to its end, or to `max_bytes`
// in all, into `bytes` (cleared first), in bounded pieces. Returns 0, or -1
// with errno and what was read before the failure in `bytes`.
int read_all(int fd, std::string& bytes, size_t max_bytes = static_cast<size_t>(-1));

// Reads at most `max_bytes` from the start of the file into `bytes`
// (cleared first). Returns 0, or -1 with errno.
int read_file_start(const std::string& path, size_t max_bytes, std::string& bytes,
                    int from = read_regular_only);

// Reads the whole file into `bytes`. Returns 0, or -1 with errno.
int read_whole_file(const std::string& path, std::string& bytes, int from = read_regular_only);

} // namespace posix
