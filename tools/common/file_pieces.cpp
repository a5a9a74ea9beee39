/*
 * Reads ranges of a file, or of bytes in memory, as string views. For a file, read fills a buffer
 * from the wanted offset on and answers later requests from it while they fit. The helpers at the
 * end copy or compare a range through each_piece. One of the open methods must succeed before
 * there is anything to read.
 */
#include "tools/common/file_pieces.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"

namespace tools {

FilePieces::~FilePieces() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

int FilePieces::open(const std::string& path) {
    const int fd = posix::open_for_reading(path, posix::read_regular_only);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        close(fd);
        return -1;
    }
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(info.st_size);
    in_memory_ = false;
    buffer_.clear();
    buffer_at_ = 0;
    return 0;
}

void FilePieces::open_bytes(std::string_view bytes) {
    if (fd_ >= 0) {
        close(fd_);
        // Without the reset the destructor would close the same number again, which may by then
        // belong to another file.
        fd_ = -1;
    }
    memory_ = bytes;
    size_ = bytes.size();
    in_memory_ = true;
    buffer_.clear();
}

int FilePieces::open_same(const FilePieces& other) {
    if (other.in_memory_) {
        open_bytes(other.memory_);
        return 0;
    }
    // Duplicating the descriptor reaches the same file even if its path now names another. The two
    // share a file position, but pread does not use it, so their reads do not disturb each other.
    const int fd = other.fd_ < 0 ? -1 : fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
    size_ = other.size_;
    in_memory_ = false;
    buffer_.clear();
    buffer_at_ = 0;
    return 0;
}

// A view into the buffer holds only until the next refill or open, so callers must use or copy it
// before reading on.
bool FilePieces::read(uint64_t offset, size_t count, std::string_view& out) {
    // Written as a subtraction because offset + count could wrap; once this has passed, the sums
    // below cannot exceed size_.
    if (offset > size_ || count > size_ - offset) {
        return false;
    }
    if (in_memory_) {
        out = memory_.substr(static_cast<size_t>(offset), count);
        return true;
    }
    if (offset < buffer_at_ || offset + count > buffer_at_ + buffer_.size()) {
        // One piece from `offset` on, or the whole of what was asked.
        const uint64_t left = size_ - offset;
        size_t want = count > read_piece_bytes ? count : read_piece_bytes;
        if (want > left) {
            want = static_cast<size_t>(left);
        }
        buffer_.resize(want);
        size_t got = 0;
        while (got < want) {
            const ssize_t n =
                pread(fd_, buffer_.data() + got, want - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        // Cut to what arrived, so that a later request is not answered with bytes that were never
        // read. A short fill still succeeds when it covers `count`.
        buffer_.resize(got);
        buffer_at_ = offset;
        if (got < count) {
            return false; // the file shrank under us, or a read failed
        }
        // A piece asked for once in a while is long; the buffer goes back
        // to its usual size at the next refill.
        if (buffer_.capacity() > 4 * read_piece_bytes && count <= read_piece_bytes) {
            buffer_.shrink_to_fit();
        }
    }
    out = std::string_view(buffer_).substr(static_cast<size_t>(offset - buffer_at_), count);
    return true;
}

// On -1 the pieces already written stay in `fd`; nothing is taken back here.
int copy_pieces(FilePieces& file, uint64_t begin, uint64_t end, int fd) {
    const bool copied = file.each_piece(begin, end, [fd](uint64_t, std::string_view piece) {
        return posix::write_all(fd, piece.data(), piece.size()) == 0;
    });
    return copied ? 0 : -1;
}

// Compares the same offsets in both and ignores what lies past `end`. A failed read of `other`
// counts as a difference.
bool same_pieces(FilePieces& one, FilePieces& other, uint64_t begin, uint64_t end) {
    if (end > one.size() || end > other.size()) {
        return false;
    }
    return one.each_piece(begin, end, [&other](uint64_t at, std::string_view piece) {
        std::string_view theirs;
        return other.read(at, piece.size(), theirs) && theirs == piece;
    });
}

} // namespace tools
