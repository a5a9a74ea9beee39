#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/pc/host_link_internal.h"

namespace pc {

namespace {

constexpr size_t fd_link_buffer_size = 512;

// An inherited descriptor (socket, pipe or pty) or a pair of them. The
// open file description is shared with whoever handed it to us, so its
// flags are left as they are: input is only read after poll() says so.
struct FdLink {
    HostLink link;
    int in_fd = -1; // -1: nothing to read (a write-only descriptor)
    int out_fd = -1;
    bool carrier = true;  // until the far end hangs up; never comes back
    timespec last_poll{}; // last look at the host for input or hang-up
    uint8_t buffer[fd_link_buffer_size] = {};
    size_t buffered = 0; // bytes read from the host, not yet taken
    size_t taken = 0;    // of those, taken by the UART
    HeldOutput held;     // sent by the UART, not yet written to the host
};

void hang_up(FdLink& fl) {
    fl.carrier = false;
}

// Looks at the host at most once per poll interval: takes in what
// arrived and notices a far end that went away.
void service(FdLink& fl) {
    if (!fl.carrier || fl.taken < fl.buffered || !link_poll_due(fl.last_poll)) {
        return;
    }
    pollfd pfd{};
    pfd.fd = fl.in_fd >= 0 ? fl.in_fd : fl.out_fd;
    pfd.events = fl.in_fd >= 0 ? POLLIN : 0;
    int ready = poll(&pfd, 1, 0);
    if (ready <= 0) {
        return;
    }
    if ((pfd.revents & POLLNVAL) != 0) {
        hang_up(fl);
        return;
    }
    if ((pfd.revents & POLLIN) != 0) {
        ssize_t got = read(fl.in_fd, fl.buffer, sizeof fl.buffer);
        if (got > 0) {
            fl.buffered = static_cast<size_t>(got);
            fl.taken = 0;
            return; // what arrived before a hang-up is still delivered
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            hang_up(fl);
        }
        return;
    }
    if ((pfd.revents & (POLLHUP | POLLERR)) != 0) {
        hang_up(fl);
    }
}

int fd_write(void* priv, const uint8_t* data, size_t count) {
    FdLink& fl = *static_cast<FdLink*>(priv);
    if (!fl.carrier) {
        return -1;
    }
    size_t sent_before = fl.held.sends;
    if (hold_output(fl.held, fl.out_fd, data, count) < 0) {
        hang_up(fl);
        return -1;
    }
    if (fl.held.sends != sent_before) {
        fl.last_poll = timespec{}; // look for a hang-up at the next byte
    }
    return static_cast<int>(count);
}

int fd_flush(void* priv) {
    FdLink& fl = *static_cast<FdLink*>(priv);
    if (!fl.carrier) {
        fl.held.count = 0;
        return -1;
    }
    if (fl.held.count == 0) {
        return 0;
    }
    if (send_held(fl.held, fl.out_fd) < 0) {
        hang_up(fl);
        return -1;
    }
    fl.last_poll = timespec{};
    return 0;
}

int fd_read(void* priv, uint8_t* data, size_t count) {
    FdLink& fl = *static_cast<FdLink*>(priv);
    service(fl);
    if (fl.taken < fl.buffered) {
        size_t n = fl.buffered - fl.taken;
        n = n < count ? n : count;
        std::memcpy(data, fl.buffer + fl.taken, n);
        fl.taken += n;
        return static_cast<int>(n);
    }
    return fl.carrier ? 0 : -1;
}

bool fd_carrier(void* priv) {
    FdLink& fl = *static_cast<FdLink*>(priv);
    service(fl);
    return fl.carrier;
}

void fd_configure(void*, uint32_t, uint8_t) {
    // A pipe or socket has no line to set.
}

void fd_close(void* priv) {
    FdLink* fl = static_cast<FdLink*>(priv);
    fd_flush(fl);
    // The descriptors were inherited: whoever started us owns them, and
    // the call must stay up for the board after we end.
    delete fl;
}

int access_mode(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags < 0 ? -1 : (flags & O_ACCMODE);
}

bool keep_from_children(int fd) {
    int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

} // namespace

HostLink* open_fd_link(int in_fd, int out_fd, bool keep_from_children_too) {
    int out_mode = access_mode(out_fd);
    if (out_mode < 0) {
        errno = EBADF;
        return nullptr;
    }
    if (out_mode == O_RDONLY) {
        errno = EBADF; // the caller must be able to see what we send
        return nullptr;
    }
    int in_mode = in_fd == out_fd ? out_mode : access_mode(in_fd);
    if (in_mode < 0) {
        errno = EBADF;
        return nullptr;
    }
    if (keep_from_children_too &&
        (!keep_from_children(out_fd) || (in_fd != out_fd && !keep_from_children(in_fd)))) {
        return nullptr;
    }
    FdLink* fl = new FdLink;
    fl->in_fd = in_mode == O_WRONLY ? -1 : in_fd;
    fl->out_fd = out_fd;
    fl->link.write = fd_write;
    fl->link.flush = fd_flush;
    fl->link.read = fd_read;
    fl->link.carrier = fd_carrier;
    fl->link.configure = fd_configure;
    fl->link.close = fd_close;
    fl->link.priv = fl;
    return &fl->link;
}

} // namespace pc
