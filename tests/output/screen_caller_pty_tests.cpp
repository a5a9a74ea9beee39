// A real caller end: the caller's line is a pty handed over as an
// inherited descriptor, and everything goes through the whole stack.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "output/screen_output.h"
#include "output/serial.h"
#include "platform/pc/interrupts.h"
#include "tests/output/serial_fixture.h"

namespace {

class CallerPty : public serial_test::Machine {
  protected:
    void SetUp() override {
        Machine::SetUp();
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        // Whoever hands the line over sets it up; raw, so that the bytes
        // reach the other side exactly as sent.
        termios tio{};
        ASSERT_EQ(tcgetattr(slave, &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &tio), 0);
        setenv("KROSCAN_COM2", ("fd:" + std::to_string(slave)).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KROSCAN_COM2");
        Machine::TearDown();
        if (master >= 0) {
            close(master);
        }
        close(slave);
    }

    // Reads what the caller's side has got: exactly `count` bytes.
    std::string caller_reads(size_t count) {
        std::string got;
        while (got.size() < count) {
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 5000) <= 0) {
                break;
            }
            char buffer[256];
            ssize_t n = read(master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    bool nothing_more_for_caller() {
        pollfd pfd{master, POLLIN, 0};
        return poll(&pfd, 1, 0) == 0;
    }

    int master = -1;
    int slave = -1;
};

TEST_F(CallerPty, ColoursAndTextsReachTheCallerExactly) {
    caller_on_line(2, true);
    open_remote_link();
    ASSERT_NE(remote_link, nullptr);
    EXPECT_NE(fcntl(slave, F_GETFD) & FD_CLOEXEC, 0);
    init_color_scheme();
    set_color(color_bright);
    set_color(color_scheme.action);
    show_text("Testing Integrity.... ");
    set_color(color_scheme.pass);
    show_text("Passed!\r\n");
    show_centered("Returning to the board");
    const std::string expected = "\x1b[1m\x1b[33mTesting Integrity.... \x1b[37mPassed!\r\n" +
                                 std::string(30, ' ') + "Returning to the board\r\n";
    EXPECT_EQ(caller_reads(expected.size()), expected);
    EXPECT_TRUE(nothing_more_for_caller());
    EXPECT_EQ(session_info.remote_active, 1);

    // What the caller types is taken in by the driver's receive ring.
    ASSERT_EQ(write(master, "yes", 3), 3);
    for (int i = 0; i < 5000 && remote_link->rx_count < 3; ++i) {
        pc::poll();
        usleep(100);
    }
    EXPECT_EQ(remote_link->rx_count, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(remote_link->rx_start), 3), "yes");

    close_remote_link();
    EXPECT_EQ(remote_link, nullptr);
}

TEST_F(CallerPty, HangingUpDropsTheCarrier) {
    signal(SIGPIPE, SIG_IGN); // as the program itself runs
    caller_on_line(2, false);
    open_remote_link();
    ASSERT_NE(remote_link, nullptr);
    show_text("Hi\r\n"); // the line goes out at its end
    EXPECT_EQ(caller_reads(4), "Hi\r\n");
    close(master);
    master = -1;
    // Noticed by the end of the line at the latest, when the line is sent.
    show_text("Scanning...\r\n");
    EXPECT_EQ(session_info.remote_active, 0);
    EXPECT_EQ(remote_link, nullptr);
    EXPECT_EQ(port_table[1], nullptr);
    show_text("local only");
    EXPECT_EQ(console_text(), "Hi\r\nScanning...\r\nlocal only");
}

} // namespace
