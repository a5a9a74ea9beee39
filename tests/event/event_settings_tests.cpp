// The settings as an event takes them: handed on where the BBS passes
// nothing, every problem named for the logs, and the quarantine's place
// never taken from a line that could not be read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "event/event_settings.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes a kro-scan.conf into a temporary home, loads it, and checks both the returned settings
// and the process environment, which is where accepted values are handed on. That environment
// outlives a single test, so the fixture clears the known board settings around each one.
class EventSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const protocol::Setting* setting : protocol::board_settings) {
            unsetenv(setting->name);
        }
    }
    // Without this, the timeout of 45 set by one test would still be there for the next.
    void TearDown() override { SetUp(); }
    kro_test::TempDir home_{"kro-event-settings"};
};

TEST_F(EventSettingsTest, HandsTheFileOnAndPutsTheQuarantineWhereItSays) {
    kro_test::write_file(home_ / "kro-scan.conf",
                         "KROSCAN_TOOL_TIMEOUT = 45\nKROSCAN_QUARANTINE_DIR = /srv/held\n");
    const EventSettings settings = load_event_settings(home_.path());
    EXPECT_TRUE(settings.problems.empty());
    EXPECT_EQ(settings_reason(settings), "");
    EXPECT_STREQ(std::getenv("KROSCAN_TOOL_TIMEOUT"), "45");
    EXPECT_EQ(settings.quarantine_dir, "/srv/held");
}

TEST_F(EventSettingsTest, NamesEveryProblemAndGuessesNoPlace) {
    kro_test::write_file(home_ / "kro-scan.conf",
                         "KROSCAN_QUARANTINE_DIR = held\nKROSCAN_LINE_STALL_S = 0\nSPEED = 9\n");
    const EventSettings settings = load_event_settings(home_.path());
    ASSERT_EQ(settings.problems.size(), 3U);
    // Searching back from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(settings.problems[0].rfind(home_ / "kro-scan.conf line 1: ", 0), 0U);
    EXPECT_EQ(settings.problems[2], home_ / "kro-scan.conf line 3: unknown setting SPEED (the "
                                            "names are in kro-scan(1))");
    // Only the first problem is quoted and the rest are counted: three problems give "and 2 more".
    EXPECT_EQ(settings_reason(settings), "not judged, the settings file cannot be read: " +
                                             settings.problems[0] + " (and 2 more)");
    // The unusable value "held" gives way to the default under the home directory.
    EXPECT_EQ(settings.quarantine_dir, home_ / "quarantine");
    EXPECT_EQ(std::getenv("KROSCAN_LINE_STALL_S"), nullptr);
}

} // namespace
