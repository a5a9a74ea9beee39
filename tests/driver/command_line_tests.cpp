/*
 * Feeds argument lists to parse_command_line and checks its result, the four option flags and the
 * file argument it hands back. The flags are globals of the driver state, so the fixture resets
 * them before each case. The table covers option spelling, the contest between plain files and
 * lists, slashes that begin a path, and the length limit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/driver_state.h"
#include "tests/support/program_runner.h"

namespace {

struct CommandLineCase {
    const char* label;
    std::vector<std::string> arguments; // after the program name
    int result;
    // Expected opt_test, opt_comment, opt_ads and batch_mode. The cases fill these by position,
    // right after the result, so "0, 0, 1, 1, 0" means result 0 with comment and ads set.
    uint8_t test, comment, ads, batch;
    std::string file_argument;
};

std::ostream& operator<<(std::ostream& out, const CommandLineCase& c) {
    return out << c.label;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {
  protected:
    void SetUp() override { reset_driver_state(); }
};

TEST_P(CommandLine, SetsFlagsAndFileArgument) {
    const CommandLineCase& c = GetParam();
    // The program name takes argv[0] and is counted in argc, as in a real start.
    std::vector<std::string> words = {"KRO-SCAN.EXE"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv = kro_test::c_strings(words);
    char file[file_argument_size];
    // Zeroed so that a case without a file argument compares as an empty string, whether or not
    // the parser writes to the buffer.
    std::memset(file, 0, sizeof file);

    EXPECT_EQ(parse_command_line(static_cast<int>(words.size()), argv.data(), file), c.result);
    EXPECT_EQ(opt_test, c.test);
    EXPECT_EQ(opt_comment, c.comment);
    EXPECT_EQ(opt_ads, c.ads);
    EXPECT_EQ(batch_mode, c.batch);
    EXPECT_EQ(std::string(file), c.file_argument);
    EXPECT_EQ(file[file_argument_size - 1], '\0');
}

// The two sides of the limit: 162 characters are accepted whole, and 163 give -1 with the file
// argument left empty, not cut.
const std::string longest(162, 'A');
const std::string too_long(163, 'A');

// The first plain file wins over later ones, but a list replaces it and the last list wins. An
// empty "-@" still turns batch mode on and lets the next plain word name the list. A refused list
// leaves batch mode set too. "/UP.ZIP" is taken as an option, while a second slash, as in "/s/x",
// makes the word a file; "/@/srv/list" remains a list.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"lower_s", {"-s"}, 0, 1, 0, 0, 0, ""},
        CommandLineCase{"slash_S", {"/S"}, 0, 1, 0, 0, 0, ""},
        CommandLineCase{"dash_S_with_file", {"-S", "UP.ZIP"}, 0, 1, 0, 0, 0, "UP.ZIP"},
        CommandLineCase{"SC_sets_only_S", {"-SC"}, 0, 1, 0, 0, 0, ""},
        CommandLineCase{"C_and_D", {"-c", "/d", "X.ARJ"}, 0, 0, 1, 1, 0, "X.ARJ"},
        CommandLineCase{"A_sets_all", {"-a"}, 0, 1, 1, 1, 0, ""},
        CommandLineCase{"unknown_letter", {"-X", "F.ZIP"}, 0, 0, 0, 0, 0, "F.ZIP"},
        CommandLineCase{"lone_dash_and_slash", {"-", "/"}, 0, 0, 0, 0, 0, ""},
        CommandLineCase{"two_files_first_wins", {"A.ZIP", "B.ZIP"}, 0, 0, 0, 0, 0, "A.ZIP"},
        CommandLineCase{"list_replaces_file", {"A.ZIP", "-@LIST.TXT"}, 0, 0, 0, 0, 1, "LIST.TXT"},
        CommandLineCase{
            "file_after_list_ignored", {"-@LIST.TXT", "A.ZIP"}, 0, 0, 0, 0, 1, "LIST.TXT"},
        CommandLineCase{"last_list_wins", {"-@ONE.LST", "/@TWO.LST"}, 0, 0, 0, 0, 1, "TWO.LST"},
        CommandLineCase{"empty_list_then_plain",
                        {"-@", "C:\\UP\\FILES.LST"},
                        0,
                        0,
                        0,
                        0,
                        1,
                        "C:\\UP\\FILES.LST"},
        CommandLineCase{"empty_list_alone", {"-@"}, 0, 0, 0, 0, 1, ""},
        CommandLineCase{"slash_dos_path_is_option", {"/UP.ZIP"}, 0, 0, 0, 0, 0, ""},
        CommandLineCase{"host_path_is_file", {"/srv/bbs/UP.ZIP"}, 0, 0, 0, 0, 0, "/srv/bbs/UP.ZIP"},
        CommandLineCase{"slash_at_host_list", {"/@/srv/list"}, 0, 0, 0, 0, 1, "/srv/list"},
        CommandLineCase{"slash_S_path_is_file", {"/s/x"}, 0, 0, 0, 0, 0, "/s/x"},
        CommandLineCase{"only_options", {"-S", "-C"}, 0, 1, 1, 0, 0, ""},
        CommandLineCase{"percent_kept", {"%s%n.ZIP"}, 0, 0, 0, 0, 0, "%s%n.ZIP"},
        CommandLineCase{"longest_fits", {longest}, 0, 0, 0, 0, 0, longest},
        CommandLineCase{"too_long_refused", {too_long}, -1, 0, 0, 0, 0, ""},
        CommandLineCase{"too_long_list_refused", {"-@" + too_long}, -1, 0, 0, 0, 1, ""},
        CommandLineCase{"too_long_second_ignored", {"A.ZIP", too_long}, 0, 0, 0, 0, 0, "A.ZIP"}));

} // namespace
