#include "platform/posix/copy_file.h"

#include <cerrno>
#include <vector>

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
    std::vector<char> buffer(copy_piece_bytes);
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return failed(fault, CopyFault::read, errno);
        }
        if (got == 0) {
            return 0;
        }
        if (write_all(out, buffer.data(), static_cast<size_t>(got)) != 0) {
            return failed(fault, CopyFault::write, errno);
        }
    }
}

int copy_file_into(const std::string& from, int from_flags, int out, CopyFault* fault) {
    const int in = open_for_reading(from, from_flags);
    if (in < 0) {
        return failed(fault, CopyFault::read, errno);
    }
    const int copied = copy_stream(in, out, fault);
    const int failure = errno;
    close(in);
    errno = failure;
    return copied;
}

int copy_file_new(const std::string& from, int from_flags, const std::string& to, mode_t mode,
                  int flags, CopyFault* fault) {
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
