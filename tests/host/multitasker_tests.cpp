/*
 * Runs multitasker detection against emulated DOS hosts and checks the bits it leaves in
 * host_multitasker, the interrupts it issues and what a time-slice release then does. Each table
 * row supplies the machine's answers and the expected results. The fixture boots that machine,
 * clears the detection state and sends console output into a socket pair, from which the test
 * reads it back. Detection has to run before a release, because release_time_slice chooses its
 * action by the bits found.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/multitasker.h"
#include "platform/console/console.h"
#include "platform/pc/call_log.h"
#include "platform/pc/machine.h"
#include "tests/support/pc_call_log_text.h"

namespace {

using pc_test::call_log_text;
using pc_test::interrupt_line;

const std::string version_call = interrupt_line(0x21, 0x3000);
const std::string vector_call = interrupt_line(0x21, 0x352F);
const std::string windows_call = interrupt_line(0x2F, 0x1600);
// CX and DX spell "DE" and "SQ", the signature DESQview looks for in this otherwise invalid
// set-date call.
const std::string desqview_call = interrupt_line(0x21, 0x2B01, 0, 0x4445, 0x5351);
// The logs are compared as whole text, so the order of the four probes counts as well as their
// presence.
const std::string full_detection = version_call + vector_call + windows_call + desqview_call;
// The pause, 1000h, sits between the calls that switch to DESQview's stack and back, 101Ah and
// 1025h.
const std::string desqview_pause =
    interrupt_line(0x15, 0x101A) + interrupt_line(0x15, 0x1000) + interrupt_line(0x15, 0x1025);
const std::string windows_release = interrupt_line(0x2F, 0x1680);

struct HostCase {
    const char* name;
    uint8_t dos_major;
    // The answer to AX=1600h. AL of 0 or 1 means no Windows, while 3, 80h and FFh count as
    // Windows. 8003h has its top bit set and is turned down although AL is 3.
    uint16_t windows_ax;
    // With a null vector the 1600h call must not be issued at all, as there is no handler to take
    // it.
    bool int2f_null;
    bool desqview;
    HostMultitasker expected;
    std::string detection_log;
    std::string release_log;  // of one release
    const char* console_text; // of one release
};

std::ostream& operator<<(std::ostream& out, const HostCase& c) {
    return out << c.name;
}

class MultitaskerCase : public testing::TestWithParam<HostCase> {
  protected:
    void SetUp() override {
        const HostCase& c = GetParam();
        pc::PcConfig config;
        config.dos_major = c.dos_major;
        config.windows_1600_ax = c.windows_ax;
        config.int2f_vector_null = c.int2f_null;
        config.desqview_present = c.desqview;
        pc::boot(config);
        reset_multitasker();
        // A fatal failure here skips the test body, but TearDown still runs, and then finds -1 in
        // fds_.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        console::set_output(fds_[1], false, false);
    }
    void TearDown() override {
        // The console lets go of the descriptor before it is closed, so no later output goes to a
        // closed or reused number.
        console::reset();
        reset_multitasker();
        close(fds_[0]);
        close(fds_[1]);
    }
    std::string console_text() {
        std::string all;
        char buffer[256];
        ssize_t n = 0;
        // MSG_DONTWAIT ends the loop on an empty socket instead of blocking. Each call drains what
        // has arrived, so the next one returns only newer text.
        while ((n = recv(fds_[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            all.append(buffer, static_cast<size_t>(n));
        }
        return all;
    }
    int fds_[2] = {-1, -1};
};

TEST_P(MultitaskerCase, DetectsAndReleasesAsTheHostsRequire) {
    const HostCase& c = GetParam();
    pc::call_log_enable(true);
    detect_multitaskers();
    EXPECT_EQ(host_multitasker, c.expected);
    EXPECT_EQ(call_log_text(), c.detection_log);
    EXPECT_EQ(console_text(), "");

    // Two rounds show that a release has no once-only step: the interrupts, or the message, come
    // again each time.
    for (int round = 0; round < 2; ++round) {
        pc::call_log_clear();
        release_time_slice();
        EXPECT_EQ(call_log_text(), c.release_log) << "release " << round;
        EXPECT_EQ(console_text(), c.console_text) << "release " << round;
    }
    EXPECT_EQ(host_multitasker, c.expected); // fixed after start-up
}

// A null vector drops the Windows probe only; DESQview is still asked for.
const std::string no_windows_detection = version_call + vector_call + desqview_call;

// DOS major 9 is plain DOS, while 10 and 20 mean OS/2. The release goes by the whole combination
// of bits: Windows or DESQview alone gets its own call, OS/2 alone and DESQview with Windows get
// nothing, and OS/2 with either of the others prints the message.
INSTANTIATE_TEST_SUITE_P(
    Hosts, MultitaskerCase,
    testing::Values(
        HostCase{"plain_dos", 6, 0x1600, false, false, 0, full_detection, "", ""},
        HostCase{"windows_al00", 6, 0x1600, false, false, 0, full_detection, "", ""},
        HostCase{"windows_al01", 6, 0x1601, false, false, 0, full_detection, "", ""},
        HostCase{"windows_al03", 6, 0x1603, false, false, multitasker_windows, full_detection,
                 windows_release, ""},
        HostCase{"windows_al80", 6, 0x1680, false, false, multitasker_windows, full_detection,
                 windows_release, ""},
        HostCase{"windows_alff", 6, 0x16FF, false, false, multitasker_windows, full_detection,
                 windows_release, ""},
        HostCase{"negative_answer", 6, 0x8003, false, false, 0, full_detection, "", ""},
        HostCase{"null_2f_vector", 6, 0x1603, true, false, 0, no_windows_detection, "", ""},
        HostCase{"os2_major_10", 10, 0x1600, false, false, multitasker_os2, full_detection, "", ""},
        HostCase{"os2_major_20", 20, 0x1600, false, false, multitasker_os2, full_detection, "", ""},
        HostCase{"dos_major_9", 9, 0x1600, false, false, 0, full_detection, "", ""},
        HostCase{"desqview", 6, 0x1600, false, true, multitasker_desqview, full_detection,
                 desqview_pause, ""},
        HostCase{"desqview_and_windows", 6, 0x1603, false, true,
                 multitasker_desqview | multitasker_windows, full_detection, "", ""},
        HostCase{"os2_and_desqview", 20, 0x1600, false, true,
                 multitasker_os2 | multitasker_desqview, full_detection, "",
                 "Unrecognized multitasker"},
        HostCase{"os2_and_windows", 20, 0x1603, false, false, multitasker_os2 | multitasker_windows,
                 full_detection, "", "Unrecognized multitasker"},
        HostCase{"all_three", 10, 0x1603, false, true,
                 multitasker_os2 | multitasker_windows | multitasker_desqview, full_detection, "",
                 "Unrecognized multitasker"}),
    [](const testing::TestParamInfo<HostCase>& info) { return info.param.name; });

TEST(Multitasker, DetectionOnlyEverAddsBits) {
    pc::boot();
    reset_multitasker();
    // The plain machine answers no to everything, yet this bit survives, so detection adds to the
    // old value and only the reset clears it.
    host_multitasker = multitasker_desqview;
    detect_multitaskers();
    EXPECT_EQ(host_multitasker, multitasker_desqview);
    reset_multitasker();
    EXPECT_EQ(host_multitasker, 0);
}

} // namespace
