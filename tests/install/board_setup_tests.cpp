// kro-install --wwiv5 on the stand-in board: the scanner's home with
// everything in it, and one quoted UPLOAD_CMD in wwiv.ini beside every line
// the board had.

#include <gtest/gtest.h>

#include <string>

#include "settings/settings_template.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wwiv_standin.h"

namespace wwiv5_test {
namespace {

using kro_test::read_file;

TEST(WwivInstall, WritesOneQuotedUploadCmdAndKeepsEveryOtherLine) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const std::string event = board.home() + "/kro-wwiv5-event";
    // Seven words, each in single quotes of its own, so that a space in a path does not split an
    // argument.
    EXPECT_EQ(board.upload_cmd(), "'" + event + "' '%1' '%2' '%3' '%4' '%H' '%N'");
    // Comparing the whole text catches a second UPLOAD_CMD, a lost comment or a changed blank
    // line, and shows that [WWIV-9] gets no command.
    EXPECT_EQ(read_file(board.root() + "/wwiv.ini"),
              "[WWIV]\n"
              "UPLOAD_CMD = '" +
                  event +
                  "' '%1' '%2' '%3' '%4' '%H' '%N'\n"
                  "; the board's own settings\n"
                  "SYSTEMNAME = My WWIV BBS\n"
                  "ALL_UL_TO_SYSOP = Y ; every upload to dir 0\n"
                  "\n"
                  "[WWIV-9]\n"
                  "NEWUSER_MIN = 0\n");
    // The backup has to hold the text from before the change, hence no UPLOAD_CMD in it.
    EXPECT_EQ(read_file(board.root() + "/wwiv.ini.kro-scan.bak").find("UPLOAD_CMD"),
              std::string::npos);
    for (const char* part : {"KRO-SCAN.EXE", "ARJ", "PKZIP", "PKUNZIP", "LHA", "ZOO", "SCAN",
                             "kro-wwiv5-event", "quarantine", "held"}) {
        EXPECT_TRUE(kro_test::file_exists(board.home() + "/" + part)) << part;
    }
    // The set-up ends with the check of the board, which tells what is left.
    EXPECT_NE(board.install_output().out.find("the WWIV 5 board at " + board.root() +
                                              ", as its upload event sees it\n"),
              std::string::npos)
        << board.install_output().out;
    EXPECT_NE(board.install_output().out.find("\nok    UPLOAD_CMD: [WWIV] (wwiv.ini line 2) runs " +
                                              event),
              std::string::npos)
        << board.install_output().out;
}

// Two installs on one board: the first has to create the settings file, the second has to leave a
// changed one alone.
TEST(WwivInstall, WritesTheSettingsFileWithEveryDefaultAndKeepsTheSysopsOwn) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const std::string settings = board.home() + "/kro-scan.conf";
    // The expected text comes from settings_template itself, so a changed default needs no edit
    // here.
    EXPECT_EQ(read_file(settings), settings_template(board.home()));
    EXPECT_NE(board.install_output().out.find("kro-scan.conf (the board's settings, new"),
              std::string::npos)
        << board.install_output().out;

    // One line in place of the full template: writing the defaults again, or adding them to the
    // file, would show in the comparison.
    const std::string own = "KROSCAN_EXTRACT_LIMIT_MB = 64\n";
    kro_test::write_file(settings, own);
    const kro_test::RunResult again = board.install_again();
    // Checked first, since an install that failed early would leave the file unchanged too.
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(read_file(settings), own);
    EXPECT_NE(again.out.find("kro-scan.conf (the board's settings, kept as it was)"),
              std::string::npos)
        << again.out;
}

} // namespace
} // namespace wwiv5_test
