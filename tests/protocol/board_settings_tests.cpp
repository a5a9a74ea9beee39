// The board's settings as every reader takes them: a whole number is its
// digits alone within the setting's range, a path is absolute and plain;
// anything else is no value, and the reader falls back to the default.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <string>

#include "protocol/board_settings.h"

namespace {

using protocol::Setting;

// Feeds text to the readers of whole numbers and host paths, then checks the table of settings and
// the lookup in the environment. Each row of a case table pairs a text with whether it is taken,
// and a parameterized test runs the reader on it. The table test sends each numeric default back
// through the same reader, so a default outside its own range fails here. The last test changes an
// environment variable between calls and so relies on it being read afresh each time.
struct NumberCase {
    const char* label;
    const Setting* setting;
    const char* text;
    bool taken;
    unsigned long long value; // when taken
};

// GoogleTest prints a parameter with this operator; without it a failure would show the struct's
// raw bytes.
std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
    return out << c.label;
}

class WholeNumberSetting : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumberSetting, IsTakenOnlyAsDigitsWithinTheRange) {
    const NumberCase& c = GetParam();
    // 7 marks an untouched value. No taken row expects 7, so a reader that writes nothing cannot
    // pass for one that took the number.
    unsigned long long value = 7;
    EXPECT_EQ(protocol::read_whole_number(c.text, *c.setting, value), c.taken);
    EXPECT_EQ(value, c.taken ? c.value : 7ULL) << "a value not taken leaves the old one";
}

// Three settings with different ranges: the rows use stall for both ends of its range, 1 and 3600,
// and extract for a limit of 2 to the 30th.
const Setting* const tool = &protocol::tool_timeout_setting;
const Setting* const stall = &protocol::line_stall_setting;
const Setting* const extract = &protocol::extract_limit_setting;

// Both sides of a bound are tried: 3600 is taken and 3601 is not. 184467440737095516160 is ten
// times 2 to the 64th, so it must be refused without being held in an integer. The labels become
// test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumberSetting,
    ::testing::Values(
        NumberCase{"plain", tool, "300", true, 300}, NumberCase{"least", stall, "1", true, 1},
        NumberCase{"most", stall, "3600", true, 3600},
        NumberCase{"leading_zeros", stall, "0030", true, 30},
        NumberCase{"largest_extract_limit", extract, "1073741824", true, 1ULL << 30},
        NumberCase{"zero", tool, "0", false, 0}, NumberCase{"past_most", stall, "3601", false, 0},
        NumberCase{"past_most_by_a_digit", tool, "6048000", false, 0},
        NumberCase{"past_any_integer", tool, "184467440737095516160", false, 0},
        NumberCase{"empty", tool, "", false, 0}, NumberCase{"null", tool, nullptr, false, 0},
        NumberCase{"plus_sign", tool, "+30", false, 0},
        NumberCase{"minus_sign", tool, "-30", false, 0},
        NumberCase{"leading_blank", tool, " 30", false, 0},
        NumberCase{"trailing_blank", tool, "30 ", false, 0},
        NumberCase{"trailing_comment", tool, "30 # half a minute", false, 0},
        NumberCase{"unit_written", stall, "30s", false, 0},
        NumberCase{"decimal_point", stall, "1.5", false, 0},
        NumberCase{"hexadecimal", tool, "0x10", false, 0}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.label; });

struct PathCase {
    const char* label;
    const char* text;
    bool taken;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) {
    return out << c.label;
}

class HostPathSetting : public ::testing::TestWithParam<PathCase> {};

TEST_P(HostPathSetting, IsTakenOnlyAbsoluteAndPlain) {
    const PathCase& c = GetParam();
    // The setting is passed along because it carries the length limit that the test further down
    // measures.
    EXPECT_EQ(protocol::read_host_path(c.text, protocol::clamav_db_setting), c.taken);
}

// Blanks and quotes are ordinary bytes in a path, but tab, carriage return and delete (0x7F) are
// refused wherever they stand, even as the last byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostPathSetting,
    ::testing::Values(PathCase{"absolute", "/var/lib/clamav", true},
                      PathCase{"with_blanks_and_quotes", "/srv/my board/it's here", true},
                      PathCase{"relative", "var/lib/clamav", false},
                      PathCase{"dot_relative", "./db", false}, PathCase{"empty", "", false},
                      PathCase{"null", nullptr, false}, PathCase{"tab_inside", "/srv/a\tb", false},
                      PathCase{"carriage_return_at_end", "/var/lib/clamav\r", false},
                      PathCase{"delete_byte", "/srv/a\x7f", false}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.label; });

TEST(HostPathSetting, TakesNoPathLongerThanTheSettingsLimit) {
    const Setting& socket = protocol::syslog_socket_setting;
    // The slash counts towards the limit: with a most of 100 this is 1 + 99 = 100 bytes and is
    // taken, and one more byte makes 101. The ending zero is not counted.
    const std::string longest = "/" + std::string(socket.most - 1, 's');
    EXPECT_TRUE(protocol::read_host_path(longest.c_str(), socket));
    const std::string longer = longest + "s";
    EXPECT_FALSE(protocol::read_host_path(longer.c_str(), socket));
}

TEST(BoardSettings, EachHasItsOwnNameAndADefaultItsReaderTakes) {
    std::set<std::string> names;
    for (const Setting* setting : protocol::board_settings) {
        SCOPED_TRACE(setting->name);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(std::string(setting->name).rfind("KROSCAN_", 0), 0U);
        EXPECT_TRUE(names.insert(setting->name).second) << "listed twice";
        EXPECT_NE(std::string(setting->reader), "");
        // Only whole-number settings have their default read back and need a unit; other kinds are
        // checked for name and reader alone.
        if (setting->kind == protocol::SettingKind::whole_number) {
            const std::string fallback = std::to_string(setting->fallback);
            unsigned long long value = 0;
            EXPECT_TRUE(protocol::read_whole_number(fallback.c_str(), *setting, value));
            EXPECT_NE(std::string(setting->unit), "");
        }
    }
}

TEST(BoardSettings, TheReaderTakesTheEnvironmentsValueOrElseTheDefault) {
    const Setting& stall_setting = protocol::line_stall_setting;
    // Starts as true so that the first lookup has to write false itself. The later steps each
    // expect the flag to change again.
    bool taken = true;
    unsetenv(stall_setting.name);
    EXPECT_EQ(protocol::whole_number_setting(stall_setting, &taken), stall_setting.fallback);
    EXPECT_FALSE(taken);
    setenv(stall_setting.name, "45", 1);
    EXPECT_EQ(protocol::whole_number_setting(stall_setting, &taken), 45ULL);
    EXPECT_TRUE(taken);
    // The leading 45 must not be used: a partly numeric text gives the default, just as an unset
    // variable does.
    setenv(stall_setting.name, "45 seconds", 1);
    EXPECT_EQ(protocol::whole_number_setting(stall_setting, &taken), stall_setting.fallback);
    EXPECT_FALSE(taken);
    unsetenv(stall_setting.name);
}

} // namespace
