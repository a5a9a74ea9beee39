// What the events hand on: the file's settings where the BBS's environment
// passes none, the environment's where it does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "settings/settings_environment.h"

namespace {

// Clears each variable named in protocol::board_settings from the process environment before and
// after a test, so that neither the calling shell nor an earlier test decides the outcome. The
// tests parse a settings text, set a few variables by hand, then check what hand_on_settings
// leaves in the environment or which source effective_setting reports.
class SettingsEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const protocol::Setting* setting : protocol::board_settings) {
            unsetenv(setting->name);
        }
    }
    void TearDown() override { SetUp(); }
};

TEST_F(SettingsEnvironment, TheFileFillsWhatTheEnvironmentLeavesUnset) {
    const SettingsFile file =
        read_settings_text("KROSCAN_TOOL_TIMEOUT = 60\nKROSCAN_CLAMAV_DB = /srv/db\n");
    setenv("KROSCAN_TOOL_TIMEOUT", "120", 1);
    setenv("KROSCAN_CLAMAV_DB", "", 1); // empty: unset, as SCAN reads it
    const std::vector<std::string> kept = hand_on_settings(file);
    // The returned names are those whose environment value won over the file's. The empty
    // KROSCAN_CLAMAV_DB took the file's path, so it is not among them.
    EXPECT_EQ(kept, std::vector<std::string>{"KROSCAN_TOOL_TIMEOUT"});
    EXPECT_STREQ(std::getenv("KROSCAN_TOOL_TIMEOUT"), "120");
    EXPECT_STREQ(std::getenv("KROSCAN_CLAMAV_DB"), "/srv/db");
    EXPECT_EQ(std::getenv("KROSCAN_LINE_STALL_S"), nullptr);
}

TEST_F(SettingsEnvironment, EachSettingSaysWhereItComesFrom) {
    const SettingsFile file = read_settings_text("\nKROSCAN_LINE_STALL_S = 45\n");
    setenv("KROSCAN_EVENT_TIMEOUT", "60", 1);
    const EffectiveSetting from_file = effective_setting(file, protocol::line_stall_setting);
    EXPECT_EQ(from_file.source, SettingSource::file);
    EXPECT_EQ(from_file.value, "45");
    EXPECT_EQ(from_file.line, 2);
    const EffectiveSetting from_environment =
        effective_setting(file, protocol::event_timeout_setting);
    EXPECT_EQ(from_environment.source, SettingSource::environment);
    EXPECT_EQ(from_environment.value, "60");
    EXPECT_EQ(effective_setting(file, protocol::tool_timeout_setting).source, SettingSource::none);
}

} // namespace
