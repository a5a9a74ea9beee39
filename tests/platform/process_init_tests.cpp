// What the program sets up for itself, and what it reads of its
// environment.

#include <csignal>
#include <cstdlib>

#include "platform/dos/process.h"
#include "tests/support/process_fixture.h"

namespace {

using process_test::Outcome;
using process_test::ProcessTest;

class ProcessInit : public ProcessTest {};

TEST_F(ProcessInit, IgnoresHangUpAndBrokenPipe) {
    // In a child of its own, so that the test program keeps its handlers.
    Outcome out = in_child(root, "/usr/bin:/bin", [] {
        dos::init_process();
        struct sigaction hup {
        }, pipe{}, term{};
        sigaction(SIGHUP, nullptr, &hup);
        sigaction(SIGPIPE, nullptr, &pipe);
        sigaction(SIGTERM, nullptr, &term);
        return hup.sa_handler == SIG_IGN && pipe.sa_handler == SIG_IGN && term.sa_handler == SIG_DFL
                   ? 0
                   : 1;
    });
    EXPECT_EQ(out.result, 0);
}

TEST_F(ProcessInit, EnvironmentIsTheHosts) {
    setenv("KROSCAN_PROC_PROBE", "C:\\TOOLS", 1);
    ASSERT_NE(dos::getenv("KROSCAN_PROC_PROBE"), nullptr);
    EXPECT_STREQ(dos::getenv("KROSCAN_PROC_PROBE"), "C:\\TOOLS");
    unsetenv("KROSCAN_PROC_PROBE");
    EXPECT_EQ(dos::getenv("KROSCAN_PROC_PROBE"), nullptr);
    EXPECT_EQ(dos::getenv("COMSPEC"), std::getenv("COMSPEC"));
}

TEST_F(ProcessInit, ExitEndsWithTheStatus) {
    EXPECT_EXIT(dos::exit_process(6), ::testing::ExitedWithCode(6), "");
}

} // namespace
