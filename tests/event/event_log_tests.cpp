// The event's line in the node's sysop log starts a line of its own, after
// whatever the board left there, ended or not.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "event/event_log.h"
#include "tests/support/temp_dir.h"

namespace {

struct LogCase {
    const char* label;
    const char* before; // the log as the board left it; null: no log yet
    const char* after;
};

std::ostream& operator<<(std::ostream& out, const LogCase& c) {
    return out << c.label;
}

class SysopLogLine : public ::testing::TestWithParam<LogCase> {};

TEST_P(SysopLogLine, StartsOnALineOfItsOwn) {
    kro_test::TempDir dir("kro-event-log");
    const std::string log = dir / "inst-001.log";
    if (GetParam().before != nullptr) {
        kro_test::write_file(log, GetParam().before);
    }
    append_sysop_log(log, "(*) game.zip failed (virus scan 1)");
    EXPECT_EQ(kro_test::read_file(log), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SysopLogLine,
    ::testing::Values(LogCase{"new_log", nullptr, "(*) game.zip failed (virus scan 1)\r\n"},
                      LogCase{"empty_log", "", "(*) game.zip failed (virus scan 1)\r\n"},
                      LogCase{"after_an_ended_line", "Logged on\r\n",
                              "Logged on\r\n(*) game.zip failed (virus scan 1)\r\n"},
                      // WWIV writes the caller's commands as they come, the line unended.
                      LogCase{"after_the_boards_unended_line", "  T, U",
                              "  T, U\r\n(*) game.zip failed (virus scan 1)\r\n"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return info.param.label; });

} // namespace
