/*
 * Gives random access to bytes that lie in a string or in a file, behind one set of reading
 * methods. They all rest on bytes_at, which points into the held string or into a window that it
 * refills from the file. copy walks a range through it piece by piece, and slice, the checksums
 * and same_bytes are built on copy. A failed read sets a flag that lasts until the next successful
 * open, so a caller can walk first and ask failed() afterwards.
 */
#include "tools/common/byte_source.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "tools/common/archive_crc.h"

namespace tools {

ByteSource::ByteSource(const std::string& held) : held_(&held), size_(held.size()) {}

ByteSource::~ByteSource() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

int ByteSource::open(const std::string& path) {
    const int fd = posix::open_for_reading(path, posix::read_regular_only);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // close may change errno, and the caller is promised the error of fstat.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    // The old file is let go only now, so a failed open leaves the source as it was.
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
    held_ = nullptr;
    size_ = static_cast<size_t>(info.st_size);
    failed_ = false;
    // An empty window forces a read at the next access; otherwise bytes of the previous file could
    // be served.
    window_length_ = 0;
    return 0;
}

// A pointer into the window holds only until the next refill. For offset 70000 in a file of 100000
// bytes the window starts at 65536 and takes 34464 bytes, of which 30000 are available from there.
const char* ByteSource::bytes_at(size_t at, size_t& available) {
    available = 0;
    if (at >= size_) {
        return nullptr;
    }
    if (held_ != nullptr) {
        available = size_ - at;
        return held_->data() + at;
    }
    if (at < window_start_ || at - window_start_ >= window_length_) {
        // Whole windows from a multiple of their size: a header that
        // crosses one costs two reads, never more.
        const size_t start = at - at % window_bytes;
        const size_t want = size_ - start < window_bytes ? size_ - start : window_bytes;
        // No larger than the file needs: a small file costs no full window.
        if (window_.size() < want) {
            window_.resize(want);
        }
        size_t got = 0;
        while (got < want) {
            const ssize_t read =
                pread(fd_, window_.data() + got, want - got, static_cast<off_t>(start + got));
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                break;
            }
            got += static_cast<size_t>(read);
        }
        // Coming up short means the file no longer has the size seen at open, or the read failed.
        // The bytes that did arrive are still served.
        failed_ = failed_ || got < want;
        window_start_ = start;
        window_length_ = got;
        if (at - start >= got) {
            return nullptr;
        }
    }
    available = window_length_ - (at - window_start_);
    return window_.data() + (at - window_start_);
}

unsigned ByteSource::byte(size_t at) {
    size_t available = 0;
    const char* bytes = bytes_at(at, available);
    return bytes == nullptr ? 0 : static_cast<unsigned char>(*bytes);
}

// Read byte by byte, so a field may lie across two windows. Bytes past the end count as 0.
uint16_t ByteSource::le16(size_t at) {
    return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8);
}

uint32_t ByteSource::le32(size_t at) {
    return static_cast<uint32_t>(le16(at)) | static_cast<uint32_t>(le16(at + 2)) << 16;
}

std::string ByteSource::slice(size_t at, size_t count) {
    std::string out;
    (void)copy(at, holds(at, count) ? count : (at < size_ ? size_ - at : 0),
               [&out](const char* piece, size_t size) {
                   out.append(piece, size);
                   return 0;
               });
    return out;
}

// npos also stands for a failed read; failed() tells the two apart.
size_t ByteSource::find(unsigned char value, size_t from, size_t end) {
    if (end > size_) {
        end = size_;
    }
    while (from < end) {
        size_t available = 0;
        const char* bytes = bytes_at(from, available);
        if (bytes == nullptr) {
            return std::string::npos;
        }
        const size_t span = available < end - from ? available : end - from;
        const void* found = memchr(bytes, value, span);
        if (found != nullptr) {
            return from + static_cast<size_t>(static_cast<const char*>(found) - bytes);
        }
        from += span;
    }
    return std::string::npos;
}

// The range is checked before the first piece is handed on, but a later failure leaves `take` with
// the pieces before it. `take` must not keep the pointer, as the next piece may overwrite it.
int ByteSource::copy(size_t at, size_t count, const TakePiece& take) {
    if (!holds(at, count)) {
        return -1;
    }
    while (count > 0) {
        size_t available = 0;
        const char* bytes = bytes_at(at, available);
        if (bytes == nullptr) {
            return -1;
        }
        const size_t span = available < count ? available : count;
        if (take(bytes, span) != 0) {
            return -1;
        }
        at += span;
        count -= span;
    }
    return 0;
}

// A range that is not inside gives `crc` back unchanged, and a failed read gives the checksum of
// the pieces before it.
uint32_t ByteSource::crc32(size_t at, size_t count, uint32_t crc) {
    (void)copy(at, count, [&crc](const char* piece, size_t size) {
        crc = crc32_update(crc, piece, size);
        return 0;
    });
    return crc;
}

uint16_t ByteSource::crc16(size_t at, size_t count, uint16_t crc) {
    (void)copy(at, count, [&crc](const char* piece, size_t size) {
        crc = crc16_update(crc, piece, size);
        return 0;
    });
    return crc;
}

bool ByteSource::same_bytes(size_t at, ByteSource& other, size_t other_at, size_t count) {
    if (!holds(at, count) || !other.holds(other_at, count)) {
        return false;
    }
    // One side's pieces held against the other's, which may lie across
    // two of its windows.
    std::string mine;
    return copy(at, count, [&](const char* piece, size_t size) {
               // The piece is copied because `other` may be this same source, and its reads would
               // then refill the window under the piece.
               mine.assign(piece, size);
               size_t done = 0;
               const int compared = other.copy(other_at, size, [&](const char* theirs, size_t n) {
                   const bool same = memcmp(mine.data() + done, theirs, n) == 0;
                   // `done` counts within one piece: 65536 bytes held against offset 100 of a long
                   // file arrive as 65436 and then 100.
                   done += n;
                   return same ? 0 : -1;
               });
               other_at += size;
               return compared;
           }) == 0;
}

// Captures the descriptor by number only, so it must stay open as long as the result is used.
TakePiece write_into(int fd) {
    return [fd](const char* piece, size_t size) { return posix::write_all(fd, piece, size); };
}

} // namespace tools
