#pragma once
// An archive's bytes read where they lie. A file is read at any offset
// through one window of 64 KiB (pread), never held whole: an upload may be
// as large as the disk allows, and a header walk needs the bytes of one
// header at a time. Bytes held already (a test's, a fuzzer's) are read
// the same way, so that every walk has one form.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tools {

// Takes one piece of a range handed on: 0 to go on, -1 to stop.
using TakePiece = std::function<int(const char* piece, size_t size)>;

class ByteSource {
  public:
    ByteSource() = default;
    // Reads `held`, which must outlive the source (it is not copied).
    explicit ByteSource(const std::string& held);
    ByteSource(std::string&&) = delete;
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Opens a regular file: a FIFO or a device would hold the reader past
    // every time limit. Returns 0, or -1 with errno.
    int open(const std::string& path);

    size_t size() const { return size_; }
    // Whether [at, at + count) lies inside.
    bool holds(size_t at, size_t count) const { return at <= size_ && count <= size_ - at; }
    // True once a read failed (the file was cut while it was read, a disk
    // error): what a walk read since is not to be trusted.
    bool failed() const { return failed_; }

    // The byte at `at`; 0 outside or where the read failed.
    unsigned byte(size_t at);
    uint16_t le16(size_t at);
    uint32_t le32(size_t at);
    // The bytes of [at, at + count), cut at the end. Callers keep `count`
    // to the size of one header.
    std::string slice(size_t at, size_t count);
    // The offset of the first `value` in [from, end), or npos.
    size_t find(unsigned char value, size_t from, size_t end);
    // The checksums of [at, at + count), read a piece at a time, carried
    // on from `crc` (the checksum of what came before; 0 for none).
    uint32_t crc32(size_t at, size_t count, uint32_t crc = 0);
    uint16_t crc16(size_t at, size_t count, uint16_t crc = 0);
    // Hands [at, at + count) to `take` a piece at a time. Returns 0, or -1
    // when the range is not inside, a read failed or `take` stopped.
    int copy(size_t at, size_t count, const TakePiece& take);
    // Whether [at, at + count) holds the same bytes here and in `other`
    // at `other_at`.
    bool same_bytes(size_t at, ByteSource& other, size_t other_at, size_t count);

    // What one read takes at most.
    static constexpr size_t window_bytes = 64 * 1024;

  private:
    // The bytes from `at` on, as far as they are at hand (`available`, at
    // least 1), or nullptr outside or where the read failed.
    const char* bytes_at(size_t at, size_t& available);

    const std::string* held_ = nullptr;
    int fd_ = -1;
    size_t size_ = 0;
    bool failed_ = false;
    std::string window_;
    size_t window_start_ = 0;
    size_t window_length_ = 0;
};

// A TakePiece that writes each piece whole to `fd` (posix::write_all).
TakePiece write_into(int fd);

} // namespace tools
