#pragma once
// Reading a file at any offset through one bounded buffer: uploads can be
// large, and an adapter that walks an archive's headers, searches its end
// or copies a part of it holds no more of it than the piece it is reading
// (a piece is at least read_piece_bytes, and as long as the longest header
// asked for: a ZIP central header with its name, extra field and comment
// is under 200 KB). The same reader serves bytes held in memory, for the
// readers' tests and fuzzers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

class FilePieces {
  public:
    static constexpr size_t read_piece_bytes = 64 * 1024;

    FilePieces() = default;
    FilePieces(const FilePieces&) = delete;
    FilePieces& operator=(const FilePieces&) = delete;
    ~FilePieces();

    // Opens a regular file (never waiting on a FIFO or a device). Returns 0,
    // or -1.
    int open(const std::string& path);
    // Reads from `bytes`, which must outlive the reader.
    void open_bytes(std::string_view bytes);
    // Reads what `other` reads, through a buffer of its own. Returns 0, or -1.
    int open_same(const FilePieces& other);

    uint64_t size() const { return size_; }
    // The open file's descriptor, for a reader of its own; -1 over bytes
    // in memory.
    int fd() const { return fd_; }

    // The `count` bytes at `offset` in `out`, valid until the next read.
    // False when the file holds fewer there or a read failed.
    bool read(uint64_t offset, size_t count, std::string_view& out);

    // Hands the bytes of [begin, end) to `take` a piece at a time (each at
    // most read_piece_bytes). False when a read failed or `take` answered
    // false.
    template <typename Take>
    bool each_piece(uint64_t begin, uint64_t end, Take&& take) {
        for (uint64_t at = begin; at < end;) {
            const uint64_t left = end - at;
            const size_t count =
                left < read_piece_bytes ? static_cast<size_t>(left) : read_piece_bytes;
            std::string_view piece;
            if (!read(at, count, piece) || !take(at, piece)) {
                return false;
            }
            at += count;
        }
        return true;
    }

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string_view memory_; // open_bytes: the bytes themselves
    bool in_memory_ = false;
    std::string buffer_;
    uint64_t buffer_at_ = 0;
};

// Copies [begin, end) of `file` to `fd`, a piece at a time. Returns 0, or -1.
int copy_pieces(FilePieces& file, uint64_t begin, uint64_t end, int fd);

// Whether [begin, end) of `one` and of `other` hold the same bytes.
bool same_pieces(FilePieces& one, FilePieces& other, uint64_t begin, uint64_t end);

} // namespace tools
