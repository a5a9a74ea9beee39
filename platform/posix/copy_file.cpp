/*
 * Copies a descriptor's remaining bytes, or a named file, into an open descriptor or a newly made
 * file. copy_file_new builds on copy_file_into, which builds on copy_stream. A failure passes up
 * as -1, with errno and the optional fault still describing the first error.
 */
#include "platform/posix/copy_file.h"

#include <cerrno>

#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"

namespace posix {

namespace {

int failed(CopyFault* fault, CopyFault what, int error) {
    if (fault != nullptr) {
        *fault = what;
    }
    errno = error;
    return -1;
}

} // namespace

int copy_stream(int in, int out, CopyFault* fault) {
    if (fault != nullptr) {
        *fault = CopyFault::none;
    }
    bool writing = false;
    const int copied = read_pieces(in, [&](const char* piece, size_t size) {
        // Tells a failed write from a failed read, since both end read_pieces with a nonzero
        // result.
        writing = write_all(out, piece, size) != 0;
        return writing ? -1 : 0;
    });
    if (copied != 0) {
        return failed(fault, writing ? CopyFault::write : CopyFault::read, errno);
    }
    return 0;
}

int copy_file_into(const std::string& from, int from_flags, int out, CopyFault* fault) {
    const int in = open_for_reading(from, from_flags);
    if (in < 0) {
        return failed(fault, CopyFault::read, errno);
    }
    const int copied = copy_stream(in, out, fault);
    // close may change errno, so the copy's error is kept across it.
    const int failure = errno;
    close(in);
    errno = failure;
    return copied;
}

int copy_file_new(const std::string& from, int from_flags, const std::string& to, mode_t mode,
                  int flags, CopyFault* fault) {
    // Creating comes first: the unlinks below run only once this succeeded, so a file already at
    // `to` is never removed.
    const int out = create_new(to, mode);
    if (out < 0) {
        return failed(fault, CopyFault::create, errno);
    }
    if (copy_file_into(from, from_flags, out, fault) != 0) {
        const int failure = errno;
        close(out);
        unlink(to.c_str());
        errno = failure;
        return -1;
    }
    if (finish_new(out, mode, flags) != 0) {
        const int failure = errno;
        unlink(to.c_str());
        return failed(fault, CopyFault::write, failure);
    }
    return 0;
}

} // namespace posix
