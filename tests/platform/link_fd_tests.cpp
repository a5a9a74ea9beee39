// Caller links over inherited descriptors and real serial lines.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/pc/host_link.h"
#include "platform/pc/host_link_internal.h"
#include "platform/pc/machine.h"
#include "platform/pc/ports.h"
#include "platform/pc/uart.h"

namespace {

std::string fd_setting(int fd) {
    return "fd:" + std::to_string(fd);
}

// Input and hang-ups are looked for at most once per millisecond; these
// waits give the link plenty of chances without asserting any timing.
constexpr int max_waits = 5000;

int read_when_it_comes(pc::HostLink* link, uint8_t* data, size_t count) {
    for (int i = 0; i < max_waits; ++i) {
        int got = link->read(link->priv, data, count);
        if (got != 0) {
            return got;
        }
        usleep(200);
    }
    return 0;
}

bool carrier_drops(pc::HostLink* link) {
    for (int i = 0; i < max_waits; ++i) {
        if (!link->carrier(link->priv)) {
            return true;
        }
        usleep(200);
    }
    return false;
}

class FdLink : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    void TearDown() override {
        if (link != nullptr) {
            link->close(link->priv);
        }
        for (int fd : ends) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    void close_far_end() {
        close(ends[1]);
        ends[1] = -1;
    }

    int ends[2] = {-1, -1};
    pc::HostLink* link = nullptr;
};

TEST_F(FdLink, BytesBothWaysAndDescriptorKeptFromChildren) {
    link = pc::open_host_link(fd_setting(ends[0]).c_str());
    ASSERT_NE(link, nullptr);
    EXPECT_NE(fcntl(ends[0], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(ends[0], F_GETFL) & O_NONBLOCK, 0); // the shared description is left alone
    const uint8_t out[] = {'h', 'i', 0x1B, '\n'};       // a line end sends the line
    EXPECT_EQ(link->write(link->priv, out, sizeof out), 4);
    char seen[8] = {};
    EXPECT_EQ(read(ends[1], seen, sizeof seen), 4);
    EXPECT_EQ(std::string(seen, 4), "hi\x1b\n");
    EXPECT_TRUE(link->carrier(link->priv));

    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    uint8_t in[4] = {};
    ASSERT_EQ(read_when_it_comes(link, in, 1), 1);
    EXPECT_EQ(in[0], 'a');
    ASSERT_EQ(read_when_it_comes(link, in, 4), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 2), "bc");
}

TEST_F(FdLink, HangUpDropsTheCarrierForGood) {
    link = pc::open_host_link(fd_setting(ends[0]).c_str());
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(write(ends[1], "z", 1), 1);
    close_far_end();
    uint8_t byte = 0;
    EXPECT_EQ(read_when_it_comes(link, &byte, 1), 1); // sent before the hang-up: still arrives
    EXPECT_EQ(byte, 'z');
    EXPECT_TRUE(carrier_drops(link));
    EXPECT_EQ(link->read(link->priv, &byte, 1), -1);
    EXPECT_EQ(link->write(link->priv, &byte, 1), -1);
}

TEST_F(FdLink, FailedWriteDropsTheCarrierAtOnce) {
    signal(SIGPIPE, SIG_IGN); // as the program itself runs
    link = pc::open_host_link(fd_setting(ends[0]).c_str());
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->carrier(link->priv));
    close_far_end();
    const uint8_t byte = '\n'; // a line end goes out at once
    EXPECT_EQ(link->write(link->priv, &byte, 1), -1);
    EXPECT_FALSE(link->carrier(link->priv));
}

TEST_F(FdLink, WriteOnlyPipeIsALink) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pc::HostLink* to_pipe = pc::open_host_link(fd_setting(pipe_ends[1]).c_str());
    ASSERT_NE(to_pipe, nullptr);
    const uint8_t byte = 'p';
    EXPECT_EQ(to_pipe->write(to_pipe->priv, &byte, 1), 1);
    EXPECT_EQ(to_pipe->flush(to_pipe->priv), 0);
    uint8_t in = 0;
    EXPECT_EQ(to_pipe->read(to_pipe->priv, &in, 1), 0);
    char seen = 0;
    EXPECT_EQ(read(pipe_ends[0], &seen, 1), 1);
    EXPECT_EQ(seen, 'p');
    close(pipe_ends[0]);
    EXPECT_TRUE(carrier_drops(to_pipe));
    to_pipe->close(to_pipe->priv);
    close(pipe_ends[1]);
}

// "stdio": the caller is on the program's own standard input and output.
// Run in a child whose descriptors 0 and 1 are pipes of the test.
TEST(StdioLink, StandardInputAndOutput) {
    int to_child[2];
    int from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    ASSERT_EQ(write(to_child[1], "k", 1), 1);
    EXPECT_EXIT(
        {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            pc::HostLink* link = pc::open_host_link("stdio");
            if (link == nullptr) {
                _exit(2);
            }
            const uint8_t byte = 's';
            if (link->write(link->priv, &byte, 1) != 1 || link->flush(link->priv) != 0) {
                _exit(3);
            }
            uint8_t in = 0;
            if (read_when_it_comes(link, &in, 1) != 1 || in != 'k') {
                _exit(4);
            }
            // The standard descriptors stay as they were for the children.
            _exit((fcntl(STDOUT_FILENO, F_GETFD) & FD_CLOEXEC) == 0 ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
    char seen = 0;
    EXPECT_EQ(read(from_child[0], &seen, 1), 1);
    EXPECT_EQ(seen, 's');
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) {
        close(fd);
    }
}

struct BadSetting {
    const char* setting;
    int error;
};

TEST(FdLinkSetting, RefusedSettings) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const std::string read_only = fd_setting(pipe_ends[0]);
    const BadSetting cases[] = {
        {"fd:", EINVAL},
        {"fd:-1", EINVAL},
        {"fd:3x", EINVAL},
        {"fd:9999", EBADF},
        {"", EINVAL},
        {read_only.c_str(), EBADF},
        {"/nonexistent/ttyS9", ENOENT},
    };
    for (const BadSetting& c : cases) {
        errno = 0;
        EXPECT_EQ(pc::open_host_link(c.setting), nullptr) << c.setting;
        EXPECT_EQ(errno, c.error) << c.setting;
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

struct LineCase {
    uint32_t rate_bps;
    uint8_t lcr;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;
    bool two_stops;
};

TEST(TtyLine, TermiosFromTheUartSetting) {
    const LineCase cases[] = {
        {19200, 0x03, B19200, CS8, 0, false},
        {9600, 0x1A, B9600, CS7, PARENB, false},
        {1200, 0x0A, B1200, CS7, PARENB | PARODD, false},
        {115200, 0x2B, B115200, CS8, PARENB | PARODD | CMSPAR, false}, // mark
        {38400, 0x3F, B38400, CS8, PARENB | CMSPAR, true},             // space
        {57600, 0x04, B57600, CS5, 0, true},
        {110, 0x01, B110, CS6, 0, false},     // 115200 / 1047 is 110.03
        {16457, 0x03, B19200, CS8, 0, false}, // divisor 7
    };
    for (const LineCase& c : cases) {
        termios tio{};
        tio.c_cflag = HUPCL | CRTSCTS | CS8 | PARENB;
        tio.c_lflag = ICANON | ECHO | ISIG;
        pc::tty_line_settings(tio, c.rate_bps, c.lcr);
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.rate_bps;
        EXPECT_EQ(cfgetispeed(&tio), c.speed) << c.rate_bps;
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << int(c.lcr);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << int(c.lcr);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stops) << int(c.lcr);
        EXPECT_EQ(tio.c_cflag & (HUPCL | CRTSCTS), 0u);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    }
}

// A pty's slave side stands in for a serial device: the speed the link
// sets from the UART's divisor is visible on it (a pty keeps its own word
// length and parity), and bytes go out unchanged.
TEST(TtyLink, DeviceProgrammedFromTheUart) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const char* slave_path = ptsname(master);
    ASSERT_NE(slave_path, nullptr);
    const std::string path = slave_path;

    pc::boot();
    setenv("KROSCAN_COM2", path.c_str(), 1);
    ASSERT_EQ(pc::attach_com_link(2), 0);
    unsetenv("KROSCAN_COM2");
    ASSERT_NE(pc::attached_link(2), nullptr);
    int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);

    const uint16_t base = 0x2F8;
    pc::outportb(base + 3, 0x80);
    pc::outportb(base + 0, 3);
    pc::outportb(base + 1, 0);
    pc::outportb(base + 3, 0x03);
    termios tio{};
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B38400);
    EXPECT_EQ(tio.c_cflag & HUPCL, 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    pc::outportb(base, '\n');
    char seen = 0;
    EXPECT_EQ(read(master, &seen, 1), 1);
    EXPECT_EQ(seen, '\n');
    pc::boot(); // closes the device
    close(slave);
    close(master);
}

// A pty for the tty link's tests: its slave side stands in for the
// board's serial device.
struct PtyLine {
    int master = -1;
    std::string path;
    bool open() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            return false;
        }
        const char* name = ptsname(master);
        path = name != nullptr ? name : "";
        return !path.empty();
    }
    ~PtyLine() {
        if (master >= 0) {
            close(master);
        }
    }
};

void program_uart(uint16_t base, uint16_t divisor, uint8_t lcr) {
    pc::outportb(base + 3, 0x80);
    pc::outportb(base + 0, static_cast<uint8_t>(divisor & 0xFF));
    pc::outportb(base + 1, static_cast<uint8_t>(divisor >> 8));
    pc::outportb(base + 3, lcr);
}

bool attach_device(int com, const std::string& path) {
    const std::string name = "KROSCAN_COM" + std::to_string(com);
    setenv(name.c_str(), path.c_str(), 1);
    bool attached = pc::attach_com_link(com) == 0 && pc::attached_link(com) != nullptr;
    unsetenv(name.c_str());
    return attached;
}

struct LockedRate {
    uint32_t line_rate_bps; // what the board locked the line at
    uint16_t divisor;       // what the program programs
    speed_t speed;
};

// The divisor of a 16-bit rate cannot say 115200 or more; the device runs at
// the rate the board named all the same.
TEST(TtyLink, DeviceRunsAtTheBoardsRatePastSixteenBits) {
    const LockedRate cases[] = {
        {115200, 1, B115200}, {230400, 1, B230400}, {460800, 1, B460800},
        {57600, 2, B57600},   {115200, 2, B57600}, // the program set another rate
    };
    for (const LockedRate& c : cases) {
        PtyLine pty;
        ASSERT_TRUE(pty.open());
        pc::boot();
        ASSERT_TRUE(attach_device(2, pty.path));
        pc::set_line_rate(2, c.line_rate_bps);
        program_uart(0x2F8, c.divisor, 0x03);
        int slave = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        termios tio{};
        ASSERT_EQ(tcgetattr(slave, &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.line_rate_bps << " " << c.divisor;
        pc::boot();
        close(slave);
    }
}

// The board's line comes back as it was given: a cooked line with hardware
// flow control and HUPCL, CLOCAL off, at 2400, is raw, local and without
// HUPCL while the program runs and exactly as it was after.
TEST(TtyLink, LineGivenBackAsItWasFound) {
    PtyLine pty;
    ASSERT_TRUE(pty.open());
    int slave = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios board{};
    ASSERT_EQ(tcgetattr(slave, &board), 0);
    board.c_cflag |= HUPCL | CRTSCTS;
    board.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    board.c_lflag |= ICANON | ECHO | ISIG;
    board.c_oflag |= OPOST | ONLCR;
    board.c_iflag |= ICRNL | IXON;
    cfsetispeed(&board, B2400);
    cfsetospeed(&board, B2400);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &board), 0);
    ASSERT_EQ(tcgetattr(slave, &board), 0); // as the kernel keeps it

    pc::boot();
    ASSERT_TRUE(attach_device(2, pty.path));
    program_uart(0x2F8, 3, 0x03);
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_cflag & HUPCL, 0u);
    EXPECT_NE(during.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(cfgetospeed(&during), B38400);
    pc::boot(); // closes the device

    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_cflag, board.c_cflag);
    EXPECT_EQ(after.c_lflag, board.c_lflag);
    EXPECT_EQ(after.c_iflag, board.c_iflag);
    EXPECT_EQ(after.c_oflag, board.c_oflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&board));
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&board));
    close(slave);
}

// However the run ends by exit(), the board gets its line back.
TEST(TtyLink, LineGivenBackAtTheEndOfTheProcess) {
    PtyLine pty;
    ASSERT_TRUE(pty.open());
    int slave = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios board{};
    ASSERT_EQ(tcgetattr(slave, &board), 0);
    board.c_lflag |= ICANON | ECHO;
    board.c_cflag |= HUPCL;
    cfsetospeed(&board, B4800);
    cfsetispeed(&board, B4800);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &board), 0);
    ASSERT_EQ(tcgetattr(slave, &board), 0);
    const std::string path = pty.path;
    EXPECT_EXIT(
        {
            pc::boot();
            if (!attach_device(2, path)) {
                std::_Exit(2);
            }
            program_uart(0x2F8, 1, 0x03);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, board.c_lflag);
    EXPECT_EQ(after.c_cflag, board.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), B4800);
    close(slave);
}

// A pty in a serial port's place has no modem lines: the caller is on line
// until the other side closes, and what is sent reaches it.
TEST(TtyLink, PtyWithoutModemLinesHasACarrierUntilItCloses) {
    PtyLine pty;
    ASSERT_TRUE(pty.open());
    pc::boot();
    ASSERT_TRUE(attach_device(2, pty.path));
    program_uart(0x2F8, 12, 0x03);
    EXPECT_NE(pc::inportb(0x2FE) & 0x80, 0); // DCD
    pc::outportb(0x2F8, 'k');
    pc::outportb(0x2F8, '\n');
    char seen[2] = {};
    pollfd pfd{pty.master, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 5000), 1);
    EXPECT_EQ(read(pty.master, seen, 2), 2);
    EXPECT_EQ(std::string(seen, 2), "k\n");
    close(pty.master);
    pty.master = -1;
    bool dropped = false;
    for (int i = 0; i < max_waits && !dropped; ++i) {
        dropped = (pc::inportb(0x2FE) & 0x80) == 0;
        usleep(200);
    }
    EXPECT_TRUE(dropped);
    pc::boot();
}

} // namespace
