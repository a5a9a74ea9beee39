#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>

#include "platform/pc/host_link_internal.h"

namespace pc {

namespace {

constexpr size_t tty_link_buffer_size = 512;

// Line-control bits as the UART takes them.
constexpr uint8_t lcr_word_length = 0x03; // 0..3: 5..8 data bits
constexpr uint8_t lcr_two_stops = 0x04;
constexpr uint8_t lcr_parity_enable = 0x08;
constexpr uint8_t lcr_even_parity = 0x10;
constexpr uint8_t lcr_stick_parity = 0x20; // with even: space; without: mark

constexpr uint8_t line_dtr = 0x01;
constexpr uint8_t line_rts = 0x02;

struct Speed {
    uint32_t rate_bps;
    speed_t code;
};

constexpr std::array<Speed, 23> speeds = {
    {{50, B50},         {75, B75},         {110, B110},        {134, B134},       {150, B150},
     {200, B200},       {300, B300},       {600, B600},        {1200, B1200},     {1800, B1800},
     {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},   {38400, B38400},
     {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800}, {500000, B500000},
     {576000, B576000}, {921600, B921600}, {1000000, B1000000}}};

// A real serial line. Its carrier is the modem's DCD; bytes written block
// at the line's speed as the UART's shift register would. A pty in its
// place has no modem lines: its carrier is up until the other side closes.
struct TtyLink {
    HostLink link;
    int fd = -1;
    bool failed = false;  // a write or read failed: the device is gone
    bool carrier = false; // DCD as last read
    bool no_modem_lines = false;
    timespec last_carrier_poll{};
    timespec last_read_poll{};
    int lines = -1; // DTR/RTS as last set; -1 not yet
    uint8_t buffer[tty_link_buffer_size] = {};
    size_t buffered = 0;
    size_t taken = 0;
    HeldOutput held; // sent by the UART, not yet written to the device
    termios found{}; // the line as the board gave it, put back at close
};

speed_t nearest_speed(uint32_t rate_bps) {
    speed_t best = B9600;
    uint32_t best_gap = UINT32_MAX;
    for (const Speed& s : speeds) {
        uint32_t gap = s.rate_bps > rate_bps ? s.rate_bps - rate_bps : rate_bps - s.rate_bps;
        if (gap < best_gap) {
            best_gap = gap;
            best = s.code;
        }
    }
    return best;
}

void line_lost(TtyLink& tl) {
    tl.failed = true;
    tl.carrier = false;
}

int tty_write(void* priv, const uint8_t* data, size_t count) {
    TtyLink& tl = *static_cast<TtyLink*>(priv);
    if (tl.failed) {
        return -1;
    }
    size_t sent_before = tl.held.sends;
    if (hold_output(tl.held, tl.fd, data, count) < 0) {
        line_lost(tl);
        return -1;
    }
    if (tl.held.sends != sent_before) {
        tl.last_carrier_poll = timespec{}; // look at the carrier at the next byte
    }
    return static_cast<int>(count);
}

int tty_flush(void* priv) {
    TtyLink& tl = *static_cast<TtyLink*>(priv);
    if (tl.failed) {
        tl.held.count = 0;
        return -1;
    }
    if (tl.held.count == 0) {
        return 0;
    }
    if (send_held(tl.held, tl.fd) < 0) {
        line_lost(tl);
        return -1;
    }
    tl.last_carrier_poll = timespec{};
    return 0;
}

int tty_read(void* priv, uint8_t* data, size_t count) {
    TtyLink& tl = *static_cast<TtyLink*>(priv);
    if (tl.taken >= tl.buffered && !tl.failed && link_poll_due(tl.last_read_poll)) {
        pollfd pfd{};
        pfd.fd = tl.fd;
        pfd.events = POLLIN;
        if (poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0) {
            ssize_t got = read(tl.fd, tl.buffer, sizeof tl.buffer);
            if (got > 0) {
                tl.buffered = static_cast<size_t>(got);
                tl.taken = 0;
            } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
                tl.failed = true;
            }
        }
    }
    if (tl.taken < tl.buffered) {
        size_t n = tl.buffered - tl.taken;
        n = n < count ? n : count;
        std::memcpy(data, tl.buffer + tl.taken, n);
        tl.taken += n;
        return static_cast<int>(n);
    }
    return tl.failed ? -1 : 0;
}

bool tty_carrier(void* priv) {
    TtyLink& tl = *static_cast<TtyLink*>(priv);
    if (tl.failed) {
        return false;
    }
    if (!link_poll_due(tl.last_carrier_poll)) {
        return tl.carrier;
    }
    if (tl.no_modem_lines) {
        pollfd pfd{};
        pfd.fd = tl.fd;
        if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            line_lost(tl);
        }
        return tl.carrier;
    }
    int status = 0;
    if (ioctl(tl.fd, TIOCMGET, &status) == 0) {
        tl.carrier = (status & TIOCM_CAR) != 0;
    } else {
        line_lost(tl);
    }
    return tl.carrier;
}

void tty_configure(void* priv, uint32_t rate_bps, uint8_t line_control) {
    TtyLink& tl = *static_cast<TtyLink*>(priv);
    termios tio{};
    if (tcgetattr(tl.fd, &tio) != 0) {
        return;
    }
    tty_line_settings(tio, rate_bps, line_control);
    // At once, not after the output drains: a caller who stopped reading
    // (or a CTS held low) would hold the call for ever.
    tcsetattr(tl.fd, TCSANOW, &tio);
}

void tty_modem_control(void* priv, uint8_t lines) {
    TtyLink& tl = *static_cast<TtyLink*>(priv);
    int wanted = lines & (line_dtr | line_rts);
    if (wanted == tl.lines || tl.failed) {
        return;
    }
    int set = 0;
    int clear = 0;
    ((wanted & line_dtr) != 0 ? set : clear) |= TIOCM_DTR;
    ((wanted & line_rts) != 0 ? set : clear) |= TIOCM_RTS;
    if (set != 0) {
        ioctl(tl.fd, TIOCMBIS, &set);
    }
    if (clear != 0) {
        ioctl(tl.fd, TIOCMBIC, &clear);
    }
    tl.lines = wanted;
}

void tty_close(void* priv) {
    TtyLink* tl = static_cast<TtyLink*>(priv);
    tty_flush(tl);
    // The board gets its line back as it gave it: flow control, HUPCL,
    // CLOCAL, its cooked or raw modes and its speeds. DTR and RTS stay as
    // the UART left them; setting termios does not touch them, except a
    // speed of 0, which would hang up, so such a speed is not put back.
    termios back = tl->found;
    termios now{};
    if (cfgetospeed(&back) == B0 && tcgetattr(tl->fd, &now) == 0) {
        cfsetispeed(&back, cfgetispeed(&now));
        cfsetospeed(&back, cfgetospeed(&now));
    }
    tcsetattr(tl->fd, TCSANOW, &back);
    close(tl->fd);
    delete tl;
}

} // namespace

void tty_line_settings(termios& tio, uint32_t rate_bps, uint8_t line_control) {
    cfmakeraw(&tio);
    // CLOCAL: reads and writes go on whatever DCD says; we watch DCD
    // ourselves. No HUPCL: ending the run must leave the modem's call up.
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cflag &=
        ~static_cast<tcflag_t>(HUPCL | CRTSCTS | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    static constexpr std::array<tcflag_t, 4> sizes = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[line_control & lcr_word_length];
    if ((line_control & lcr_two_stops) != 0) {
        tio.c_cflag |= CSTOPB;
    }
    if ((line_control & lcr_parity_enable) != 0) {
        tio.c_cflag |= PARENB;
        if ((line_control & lcr_even_parity) == 0) {
            tio.c_cflag |= PARODD;
        }
        if ((line_control & lcr_stick_parity) != 0) {
            tio.c_cflag |= CMSPAR;
        }
    }
    if (rate_bps != 0) {
        speed_t speed = nearest_speed(rate_bps);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
    }
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
}

HostLink* open_tty_link(const char* path) {
    // Non-blocking open: a modem line without carrier would block
    // otherwise. The description is ours, so blocking writes are set after.
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return nullptr;
    }
    termios found = tio;
    tio.c_cflag |= CLOCAL;
    tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tcsetattr(fd, TCSANOW, &tio);
    int status = 0;
    bool no_modem_lines = ioctl(fd, TIOCMGET, &status) != 0 && (errno == ENOTTY || errno == EINVAL);
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    TtyLink* tl = new TtyLink;
    tl->fd = fd;
    tl->found = found;
    tl->no_modem_lines = no_modem_lines;
    tl->carrier = no_modem_lines;
    tl->link.write = tty_write;
    tl->link.flush = tty_flush;
    tl->link.read = tty_read;
    tl->link.carrier = tty_carrier;
    tl->link.configure = tty_configure;
    tl->link.modem_control = tty_modem_control;
    tl->link.close = tty_close;
    tl->link.priv = tl;
    return &tl->link;
}

} // namespace pc
