/*
 * Reads files through raw descriptors, either handing pieces to a callback or collecting them in a
 * string. The calls that take a path open it with open_for_reading, which can insist on a regular
 * file, then run read_all up to a byte cap. Interrupted reads are tried again, and a read's errno
 * is carried past the close that follows it.
 */
#include "platform/posix/read_file.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

int open_for_reading(const std::string& path, int from) {
    const bool regular_only = (from & read_regular_only) != 0;
    int flags = O_RDONLY | O_CLOEXEC;
    if (regular_only) {
        flags |= O_NONBLOCK; // a FIFO's open would wait for a writer
    }
    if ((from & read_no_follow) != 0) {
        flags |= O_NOFOLLOW;
    }
    const int fd = open(path.c_str(), flags);
    if (fd < 0 || !regular_only) {
        return fd;
    }
    // The kind is checked on the open descriptor, not on the path, so a name swapped after the
    // open cannot change the answer.
    struct stat info {};
    int failure = 0;
    if (fstat(fd, &info) != 0) {
        failure = errno;
    } else if (S_ISDIR(info.st_mode)) {
        failure = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        failure = EINVAL;
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        // Non-blocking mode served the open alone; it is cleared so the caller gets an ordinary
        // blocking descriptor.
        failure = errno;
    }
    if (failure != 0) {
        close(fd);
        errno = failure;
        return -1;
    }
    return fd;
}

int read_pieces(int fd, const ReadPiece& take) {
    std::vector<char> buffer(read_piece_bytes);
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got < 0 ? -1 : 0;
        }
        if (take(buffer.data(), static_cast<size_t>(got)) != 0) {
            return -1;
        }
    }
}

int read_all(int fd, std::string& bytes, size_t max_bytes) {
    bytes.clear();
    // A file's rest held once at its size: text grown by doubling can hold
    // up to twice what it read.
    struct stat info {};
    const off_t at = lseek(fd, 0, SEEK_CUR);
    // On a pipe lseek fails and nothing is reserved. The size is only a hint: the loop below still
    // reads on if the file grows.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && at >= 0 && info.st_size > at) {
        const auto rest = static_cast<size_t>(info.st_size - at);
        bytes.reserve(rest < max_bytes ? rest : max_bytes);
    }
    while (bytes.size() < max_bytes) {
        const size_t want = max_bytes - bytes.size();
        const size_t had = bytes.size();
        // Grows by at most one piece, reads into the new tail, then cuts back to what arrived.
        // With a cap of 100000 and 65536 bytes held, want is 34464, so the last read cannot pass
        // the cap.
        bytes.resize(had + (want < read_piece_bytes ? want : read_piece_bytes));
        const ssize_t got = read(fd, bytes.data() + had, bytes.size() - had);
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (got <= 0) {
            bytes.resize(had);
            return got < 0 ? -1 : 0;
        }
        bytes.resize(had + static_cast<size_t>(got));
    }
    return 0;
}

int read_file_start(const std::string& path, size_t max_bytes, std::string& bytes, int from) {
    bytes.clear();
    const int fd = open_for_reading(path, from);
    if (fd < 0) {
        return -1;
    }
    const int result = read_all(fd, bytes, max_bytes);
    const int failure = errno;
    close(fd);
    errno = failure;
    return result;
}

int read_whole_file(const std::string& path, std::string& bytes, int from) {
    return read_file_start(path, static_cast<size_t>(-1), bytes, from);
}

} // namespace posix
