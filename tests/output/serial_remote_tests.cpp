// Opening the caller's port from the session record.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "output/serial.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "tests/output/serial_fixture.h"

namespace {

class RemoteLink : public serial_test::Machine {
  protected:
    void SetUp() override {
        Machine::SetUp();
        unsetenv("KROSCAN_COM2");
        // The host path from the root is a DOS path as well.
        const std::string log_path = dir + "\\SYSOP.LOG";
        ASSERT_LT(log_path.size(), sizeof session_info.log_path);
        std::memcpy(session_info.log_path, log_path.c_str(), log_path.size() + 1);
    }
    void TearDown() override {
        unsetenv("KROSCAN_COM2");
        Machine::TearDown();
    }
    std::string log_text() const { return kro_test::read_file(dir + "/SYSOP.LOG"); }
};

TEST_F(RemoteLink, LocalRunOpensNothing) {
    caller_on_line(2, true);
    session_info.remote_active = 0;
    pc::call_log_enable(true);
    open_remote_link();
    EXPECT_EQ(remote_link, nullptr);
    EXPECT_TRUE(serial_test::port_accesses().empty());
}

struct LineLetter {
    const char* line;
    uint8_t lcr;
};

TEST_F(RemoteLink, ParityLettersOfTheLineSetting) {
    const LineLetter cases[] = {
        {"8N1", 0x03},
        {"7E1", 0x1A},
        {"8e1", 0x03},
        {"7O1", 0x0A},
        {"7M2", 0x2E},
        {"7S1", 0x3A},
        {"7 1", 0x3A},
        {"8X1", 0x03},
        {"8N2", 0x07},
        {"5N1", 0x00},
        // Digits outside 5-8 and 1-2 go through the same formula.
        {"9N1", 0x04},
        {"8N3", 0x03},
        {"8N0", 0x07},
        {"4N1", 0x3F},
        {"0E9", 0x3B},
    };
    pc::HostLink* link = attach_loopback(2);
    for (const LineLetter& c : cases) {
        caller_on_line(2, false, c.line);
        open_remote_link();
        ASSERT_NE(remote_link, nullptr) << c.line;
        EXPECT_EQ(pc::inportb(0x2FB), c.lcr) << c.line;
        uint32_t rate = 0;
        uint8_t lcr = 0;
        pc::loopback_line(link, rate, lcr);
        EXPECT_EQ(rate, 19200u);
        EXPECT_EQ(lcr, c.lcr) << c.line;
        remote_link = serial_close(remote_link, 3);
    }
}

TEST_F(RemoteLink, OpensTheSessionPortWithAReceiveRing) {
    attach_loopback(2);
    caller_on_line(2, true, "8N1", 2400);
    open_remote_link();
    ASSERT_NE(remote_link, nullptr);
    EXPECT_EQ(port_table[1], remote_link);
    EXPECT_EQ(remote_link->rx_end - remote_link->rx_start, 4096);
    EXPECT_EQ(remote_link->tx_start, nullptr);
    pc::outportb(0x2FB, 0x80);
    EXPECT_EQ(pc::inportb(0x2F8), 48);
    pc::outportb(0x2FB, 0x03);
}

struct RateCase {
    uint32_t session_rate_bps; // as line 31 names it
    uint16_t divisor;          // what the UART is programmed with
    uint32_t host_rate_bps;    // what the host line is told
};

// A board locked at 115200 writes more than 16 bits on line 31: the port
// runs at divisor 1 and the host line at the rate named, whatever its width.
TEST_F(RemoteLink, HostLineRunsAtTheSessionRateInFull) {
    const RateCase cases[] = {
        {115200, 1, 115200}, {230400, 1, 230400}, {131072, 1, 131072}, {921600, 1, 921600},
        {65535, 1, 65535},   {57600, 2, 57600},   {38400, 3, 38400},   {2400, 48, 2400},
    };
    pc::HostLink* link = attach_loopback(2);
    for (const RateCase& c : cases) {
        caller_on_line(2, false, "8N1", c.session_rate_bps);
        open_remote_link();
        ASSERT_NE(remote_link, nullptr) << c.session_rate_bps;
        pc::outportb(0x2FB, 0x80);
        uint16_t divisor = static_cast<uint16_t>(pc::inportb(0x2F8) | (pc::inportb(0x2F9) << 8));
        pc::outportb(0x2FB, 0x03);
        EXPECT_EQ(divisor, c.divisor) << c.session_rate_bps;
        uint32_t rate = 0;
        uint8_t lcr = 0;
        pc::loopback_line(link, rate, lcr);
        EXPECT_EQ(rate, c.host_rate_bps) << c.session_rate_bps;
        remote_link = serial_close(remote_link, 3);
    }
}

// The program may still set another rate on the open port: the host line
// then follows the divisor.
TEST_F(RemoteLink, AnotherDivisorIsTheDivisorsRate) {
    pc::HostLink* link = attach_loopback(2);
    caller_on_line(2, false, "8N1", 115200);
    open_remote_link();
    ASSERT_NE(remote_link, nullptr);
    ASSERT_EQ(serial_set_line(remote_link, 9600, parity_none, 8, 1), 0);
    uint32_t rate = 0;
    uint8_t lcr = 0;
    pc::loopback_line(link, rate, lcr);
    EXPECT_EQ(rate, 9600u);
}

// With the variable unset nothing is attached: the port opens on a line
// without carrier, and the first byte sent finds the caller gone.
TEST_F(RemoteLink, UnsetVariableGivesALineWithoutCarrier) {
    caller_on_line(2, false);
    open_remote_link();
    ASSERT_NE(remote_link, nullptr);
    EXPECT_EQ(serial_modem_status(remote_link) & 0x80, 0);
}

struct OpenFailure {
    int16_t port;
    uint32_t rate;
    const char* line;
    const char* link; // KROSCAN_COMn, or null
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const OpenFailure& f) {
    return out << f.port << " " << f.rate << " '" << f.line << "' "
               << (f.link != nullptr ? f.link : "unset");
}

class RemoteLinkFailure : public RemoteLink, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(RemoteLinkFailure, LogsAndEndsWithStatus1BeforeTouchingThePort) {
    const OpenFailure& f = GetParam();
    caller_on_line(f.port, false, f.line, f.rate);
    if (f.link != nullptr) {
        const std::string name = "KROSCAN_COM" + std::to_string(f.port);
        setenv(name.c_str(), f.link, 1);
    }
    // Everything is checked before a register is touched: the child's
    // call log is still empty as the process ends (status 9 otherwise).
    EXPECT_EXIT(
        {
            pc::call_log_enable(true);
            std::atexit([] { std::_Exit(serial_test::port_accesses().empty() ? 1 : 9); });
            open_remote_link();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(log_text(), f.expected);
    if (f.link != nullptr) {
        const std::string name = "KROSCAN_COM" + std::to_string(f.port);
        unsetenv(name.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RemoteLinkFailure,
    ::testing::Values(OpenFailure{0, 19200, "8N1", nullptr, "Error Opening Com Port 0 Error 1"},
                      OpenFailure{9, 19200, "8N1", nullptr, "Error Opening Com Port 9 Error 1"},
                      OpenFailure{-1, 19200, "8N1", nullptr, "Error Opening Com Port -1 Error 1"},
                      OpenFailure{2, 0, "8N1", nullptr, "Error Opening Com Port 2 Error 2"},
                      OpenFailure{2, 19200, "", nullptr, "Error Opening Com Port 2 Error 3"},
                      OpenFailure{2, 19200, "XN1", nullptr, "Error Opening Com Port 2 Error 3"},
                      OpenFailure{2, 19200, "8NX", nullptr, "Error Opening Com Port 2 Error 3"},
                      OpenFailure{2, 19200, "8N", nullptr, "Error Opening Com Port 2 Error 3"},
                      OpenFailure{3, 19200, "8N1", "fd:9999", "Error Opening Com Port 3 Error 4"},
                      OpenFailure{3, 19200, "8N1", "/nonexistent/ttyS1",
                                  "Error Opening Com Port 3 Error 4"}));

} // namespace
