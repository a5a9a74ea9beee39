#include "platform/posix/standard_handles.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace posix {

namespace {

bool is_closed(int fd) {
    return fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

int open_retrying(const char* path, int flags) {
    int fd = -1;
    do {
        fd = open(path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

void hold_standard_handles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (!is_closed(fd)) {
            continue;
        }
        // Not close-on-exec: these are the standard handles a child of the
        // program may be given as they stand.
        int opened = open_retrying("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) {
            opened = open_retrying("/", O_RDONLY | O_DIRECTORY);
        }
        if (opened < 0) {
            continue; // nothing at all can be opened: nothing will be written either
        }
        // The lowest free number is `fd` itself, as the lower ones are held
        // by now; dup2 only where that is not so.
        if (opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

} // namespace posix
