// The board's settings file as the events read it: each setting a sysop
// writes reaches them as written, and every line they cannot read is named
// by its number with what is wrong, never passed over or guessed at.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <sys/stat.h>

#include "settings/settings_file.h"
#include "settings/settings_template.h"
#include "tests/support/temp_dir.h"

namespace {

// Feeds settings texts to read_settings_text and files on disk to load_settings_file, then checks
// the two lists of the resulting SettingsFile: the values taken and the problems found. Reading
// goes on past a bad line, so one text can fill both lists. The template tests send the output of
// settings_template back through the same reader, which ties the template to what the reader
// accepts. The disk tests also check the returned number, which is 0 for a missing file and
// otherwise matches the problems found.
struct ProblemCase {
    const char* label;
    std::string text;
    int line;           // the problem's line
    const char* says;   // a part of the problem's text
    size_t values_left; // the lines of the file that were read all the same
};

// GoogleTest prints a failing case's parameter through this operator; without it the report would
// show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const ProblemCase& c) {
    return out << c.label;
}

class SettingsFileProblem : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(SettingsFileProblem, IsNamedByItsLineWithWhatIsWrong) {
    const ProblemCase& c = GetParam();
    const SettingsFile file = read_settings_text(c.text);
    // Gathers every problem's text first, so that a wrong count below shows what was reported
    // instead of just a number.
    std::string all;
    for (const SettingsProblem& problem : file.problems) {
        all += describe_problem("kro-scan.conf", problem) + "\n";
    }
    // This has to stop the test: the next checks index problems[0], which does not exist when the
    // list is empty.
    ASSERT_EQ(file.problems.size(), 1U) << all;
    EXPECT_EQ(file.problems[0].line, c.line);
    EXPECT_NE(file.problems[0].text.find(c.says), std::string::npos) << file.problems[0].text;
    EXPECT_EQ(file.values.size(), c.values_left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileProblem,
    ::testing::Values(
        ProblemCase{"unknown_name", "# mine\nKROSCAN_TOOL_TIMEOUT = 60\nKROSCAN_SPEED = 9\n", 3,
                    "unknown setting KROSCAN_SPEED", 1},
        ProblemCase{"name_in_lower_case", "kroscan_tool_timeout = 60\n", 1,
                    "unknown setting kroscan_tool_timeout", 0},
        ProblemCase{"no_equals_sign", "KROSCAN_TOOL_TIMEOUT 60\n", 1, "NAME = value", 0},
        ProblemCase{"no_name", " = 60\n", 1, "no setting's name", 0},
        ProblemCase{"no_value", "KROSCAN_TOOL_TIMEOUT =\n", 1, "has no value", 0},
        ProblemCase{"zero_seconds", "KROSCAN_TOOL_TIMEOUT = 0\n", 1,
                    "not a whole number of seconds from 1 to 604800", 0},
        ProblemCase{"past_the_range", "KROSCAN_LINE_STALL_S = 3601\n", 1, "from 1 to 3600", 0},
        ProblemCase{"unit_written", "KROSCAN_EXTRACT_LIMIT_MB = 512M\n", 1,
                    "not a whole number of MiB", 0},
        ProblemCase{"negative", "KROSCAN_EVENT_TIMEOUT = -5\n", 1, "from 1 to 86400", 0},
        ProblemCase{"comment_after_a_number", "KROSCAN_EVENT_TIMEOUT = 600 # ten minutes\n", 1,
                    "KROSCAN_EVENT_TIMEOUT = 600 # ten minutes", 0},
        ProblemCase{"relative_path", "KROSCAN_CLAMAV_DB = signatures/kro-test.hdb\n", 1,
                    "not an absolute path", 0},
        ProblemCase{"quoted_path", "KROSCAN_CLAMAV_DB = \"/var/lib/clamav\"\n", 1, "without quotes",
                    0},
        ProblemCase{"quoted_number", "KROSCAN_TOOL_TIMEOUT = '60'\n", 1, "without quotes", 0},
        ProblemCase{
            "socket_path_too_long_for_a_socket",
            "KROSCAN_SYSLOG_SOCKET = /run/"
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
            "aaaaaaaaaaaaaaaaaaaaaaaaa\n",
            1, "at most 107 bytes", 0},
        ProblemCase{"set_twice", "KROSCAN_TOOL_TIMEOUT = 60\n\nKROSCAN_TOOL_TIMEOUT = 90\n", 3,
                    "set again (first on line 1)", 1},
        ProblemCase{"control_character", "KROSCAN_TOOL_TIMEOUT = 6\x1b[0m0\n", 1,
                    "control character", 0},
        ProblemCase{"nul_byte_inside_a_path", std::string("KROSCAN_CLAMAV_DB = /srv/db\0/x\n", 31),
                    1, "control character", 0},
        ProblemCase{"counted_after_carriage_returns",
                    "# head\r\nKROSCAN_TOOL_TIMEOUT = 60\r\n\r\nKROSCAN_TOOL_TIMEOUT = x\r\n", 4,
                    "not a whole number", 1}),
    [](const ::testing::TestParamInfo<ProblemCase>& info) { return info.param.label; });

TEST(SettingsFile, EveryProblemOfTheFileIsNamedNotJustTheFirst) {
    const SettingsFile file = read_settings_text(
        "KROSCAN_SPEED = 1\nKROSCAN_TOOL_TIMEOUT = 60\nKROSCAN_LINE_STALL_S = x\n");
    ASSERT_EQ(file.problems.size(), 2U);
    EXPECT_EQ(file.problems[0].line, 1);
    EXPECT_EQ(file.problems[1].line, 3);
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(describe_problem("/bbs/kroscan/kro-scan.conf", file.problems[1])
                  .rfind("/bbs/kroscan/kro-scan.conf line 3: KROSCAN_LINE_STALL_S = x: ", 0),
              0U);
}

// Only the first "=" divides name from value, so "/srv/q=held" stays whole, as do the blank and
// the "#" inside "/srv/my board/#1 db". The last line has no newline and must still be read.
TEST(SettingsFile, TakesEachSettingAsWrittenWithBlanksAroundItLeftOut) {
    const SettingsFile file = read_settings_text("  # a comment\n"
                                                 "\n"
                                                 "\tKROSCAN_TOOL_TIMEOUT\t=\t60  \n"
                                                 "KROSCAN_CLAMAV_DB=/srv/my board/#1 db\n"
                                                 "KROSCAN_QUARANTINE_DIR = /srv/q=held");
    EXPECT_TRUE(file.problems.empty());
    ASSERT_EQ(file.values.size(), 3U);
    // Compares addresses: a value points to the one protocol object for its setting, not to a copy
    // of it.
    EXPECT_EQ(file.values[0].setting, &protocol::tool_timeout_setting);
    EXPECT_EQ(file.values[0].value, "60");
    EXPECT_EQ(file.values[0].line, 3);
    EXPECT_EQ(file.values[1].value, "/srv/my board/#1 db");
    EXPECT_EQ(file.values[2].value, "/srv/q=held");
    // The result points into file.values, so it must not be used after that vector changes or is
    // destroyed. A setting that the file does not give yields null.
    EXPECT_EQ(find_setting(file, protocol::clamav_db_setting), &file.values[1]);
    EXPECT_EQ(find_setting(file, protocol::line_stall_setting), nullptr);
}

TEST(SettingsTemplate, ReadsWithoutAProblemAndSetsNothing) {
    const SettingsFile file = read_settings_text(settings_template("/srv/bbs/kroscan"));
    EXPECT_TRUE(file.problems.empty());
    EXPECT_TRUE(file.values.empty());
}

// Each commented-out line, its "#" taken off, is a line the event takes,
// with the default the setting's reader has.
TEST(SettingsTemplate, ShowsEverySettingOnceWithItsDefault) {
    const std::string text = settings_template("/srv/bbs/kroscan");
    for (const protocol::Setting* setting : protocol::board_settings) {
        SCOPED_TRACE(setting->name);
        // The leading newline ties the match to the start of a line, so a mention of the name
        // within a comment's prose does not count. As a result, "at" is the position of that
        // newline, not of the "#".
        const std::string commented = std::string("\n#") + setting->name + " = ";
        const size_t at = text.find(commented);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(text.find(commented, at + 1), std::string::npos);
        // The character before the matched newline ends the line above. If it is a newline too,
        // the line above is empty and the setting stands without an explanation.
        EXPECT_NE(text[at - 1], '\n') << "no comment says what it does";
        const size_t end = text.find('\n', at + 1);
        // Skips the newline and the "#", and stops before the next newline. With at = 100 and end
        // = 130 this takes 28 characters, from 102 to 129.
        const SettingsFile file = read_settings_text(text.substr(at + 2, end - at - 2));
        ASSERT_TRUE(file.problems.empty()) << file.problems[0].text;
        ASSERT_EQ(file.values.size(), 1U);
        EXPECT_EQ(file.values[0].setting, setting);
        // Only whole-number settings have their fallback compared here. The quarantine directory's
        // default depends on the path given to settings_template and is checked after the loop.
        if (setting->kind == protocol::SettingKind::whole_number) {
            EXPECT_EQ(file.values[0].value, std::to_string(setting->fallback));
        }
    }
    EXPECT_NE(text.find("#KROSCAN_QUARANTINE_DIR = /srv/bbs/kroscan/quarantine\n"),
              std::string::npos);
}

TEST(SettingsFileOnDisk, AFileThatIsNotThereLeavesEveryDefault) {
    kro_test::TempDir dir;
    SettingsFile file;
    EXPECT_EQ(load_settings_file(dir / "kro-scan.conf", file), 0U);
    EXPECT_TRUE(file.values.empty());
}

TEST(SettingsFileOnDisk, IsReadFromItsFile) {
    kro_test::TempDir dir;
    kro_test::write_file(dir / "kro-scan.conf", "KROSCAN_EXTRACT_LIMIT_MB = 16\nBAD\n");
    SettingsFile file;
    // "BAD" has no equals sign, so it makes the one problem counted here, while the value on the
    // line before it is kept.
    EXPECT_EQ(load_settings_file(dir / "kro-scan.conf", file), 1U);
    ASSERT_EQ(file.values.size(), 1U);
    EXPECT_EQ(file.values[0].value, "16");
    EXPECT_EQ(file.problems[0].line, 2);
}

TEST(SettingsFileOnDisk, ADirectoryInItsPlaceIsAProblemOfTheWholeFile) {
    kro_test::TempDir dir;
    kro_test::make_directory(dir / "kro-scan.conf");
    SettingsFile file;
    ASSERT_EQ(load_settings_file(dir / "kro-scan.conf", file), 1U);
    EXPECT_EQ(file.problems[0].line, 0);
    EXPECT_EQ(describe_problem("C", file.problems[0]), "C: cannot be read: not a plain file");
}

// A reader that waited for a FIFO's writer would hold every upload.
TEST(SettingsFileOnDisk, AFifoInItsPlaceIsAProblemAndNoWait) {
    kro_test::TempDir dir;
    // Must succeed before the load: with no FIFO there, the path would be a missing file, which is
    // no problem at all.
    ASSERT_EQ(mkfifo((dir / "kro-scan.conf").c_str(), 0600), 0);
    SettingsFile file;
    ASSERT_EQ(load_settings_file(dir / "kro-scan.conf", file), 1U);
    EXPECT_NE(file.problems[0].text.find("not a plain file"), std::string::npos);
}

TEST(SettingsFileOnDisk, ALargerFileThanASettingsFileIsNotReadAsOne) {
    kro_test::TempDir dir;
    std::string text;
    // Stops at the first size above settings_file_limit. The text holds nothing but comments, so
    // its size is the only thing that can be refused.
    while (text.size() <= settings_file_limit) {
        text += "# a comment of a very long file, again and again and again\n";
    }
    kro_test::write_file(dir / "kro-scan.conf", text);
    SettingsFile file;
    ASSERT_EQ(load_settings_file(dir / "kro-scan.conf", file), 1U);
    EXPECT_NE(file.problems[0].text.find("larger than 64 KiB"), std::string::npos);
}

} // namespace
