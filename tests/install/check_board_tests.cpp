// kro-install --check on a whole board set up by kro-install --wwiv5: it
// ends with status 0 only while nothing FAILs, and finds what a sysop's
// hand (or a missing database) broke since.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wwiv_standin.h"

namespace wwiv5_test {
namespace {

kro_test::RunResult check(const std::string& root) {
    return kro_test::run_built("kro-install", {"--check", root});
}

// The path lies in the source tree; the build has to define KROSCAN_SOURCE_DIR as a string, or
// this does not compile.
const std::string test_db = std::string(KROSCAN_SOURCE_DIR) + "/tools/signatures/kro-test.hdb";

TEST(BoardCheck, PassesABoardWithSignaturesAndFailsOneWithout) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const std::string settings = board.home() + "/kro-scan.conf";

    kro_test::write_file(settings, "KROSCAN_CLAMAV_DB = " + test_db + "\n");
    const kro_test::RunResult present = check(board.root());
    EXPECT_EQ(present.exit_status, 0) << present.out << present.err;
    EXPECT_NE(present.out.find("\nok    signatures: " + test_db + " (KROSCAN_CLAMAV_DB)"),
              std::string::npos)
        << present.out;
    EXPECT_EQ(present.out.find("\nFAIL"), std::string::npos) << present.out;

    // The same file is overwritten, so the board differs from the passing one by the database path
    // alone.
    kro_test::write_file(settings, "KROSCAN_CLAMAV_DB = " + board.root() + "/no-such-database\n");
    const kro_test::RunResult missing = check(board.root());
    EXPECT_EQ(missing.exit_status, 1) << missing.out;
    EXPECT_NE(missing.out.find("\nFAIL  signatures: none at " + board.root() +
                               "/no-such-database (KROSCAN_CLAMAV_DB): SCAN fails every upload"),
              std::string::npos)
        << missing.out;
    // With the prefix before the number, 11 FAIL would not match: the missing database has to be
    // the one failure.
    EXPECT_NE(missing.out.find("kro-install: 1 FAIL, "), std::string::npos) << missing.out;
}

TEST(BoardCheck, FindsWhatChangedOnTheBoardSinceItsSetUp) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    kro_test::write_file(board.home() + "/kro-scan.conf",
                         "KROSCAN_CLAMAV_DB = " + test_db + "\nKROSCAN_EVENT_TIMEOUT = 0\n");
    board.replace_upload_cmd("/bbs/old-scanner %1 %2 %3");
    // The replacement runs and ends with 0, so only a comparison with the set-up's own program can
    // tell that it is not the adapter.
    kro_test::write_file(board.home() + "/SCAN", "#!/bin/sh\nexit 0\n", 0755);
    const kro_test::RunResult run = check(board.root());
    EXPECT_EQ(run.exit_status, 1);
    for (const std::string& line :
         {"\nFAIL  UPLOAD_CMD: [WWIV] (wwiv.ini line 2) runs /bbs/old-scanner %1 %2 %3, not the "
          "scanner's event: run kro-install --wwiv5 " +
              board.root() + "\n",
          "\nFAIL  settings: " + board.home() +
              "/kro-scan.conf line 2: KROSCAN_EVENT_TIMEOUT = 0: not a whole number of seconds "
              "from 1 to 86400",
          "\nFAIL  programs: SCAN in " + board.home() + " differ from those of "}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    // One fault does not end the report: the places are still checked and named beside three
    // FAILs.
    EXPECT_NE(run.out.find("\nok    places: writable by "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the file area Sysop"), std::string::npos) << run.out;
}

TEST(BoardCheck, ARootThatIsNoBoardFails) {
    kro_test::TempDir empty("kro-no-board");
    const kro_test::RunResult run = check(empty.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("FAIL  board: " + empty.path() + "/wwiv.ini: "), std::string::npos)
        << run.out;
    // Both directories are named because a Synchronet board may be given by its root or by its
    // ctrl/.
    EXPECT_NE(run.out.find("nor is it a Synchronet board: neither " + empty.path() + " nor " +
                           empty.path() + "/ctrl holds main.ini and file.ini"),
              std::string::npos)
        << run.out;
}

// A ctrl/ with main.ini alone is no Synchronet board: the check says what
// it looked for rather than taking the directory for one.
TEST(BoardCheck, AHalfSynchronetBoardIsNoBoard) {
    kro_test::TempDir dir("kro-half-board");
    kro_test::make_directory(dir / "ctrl");
    kro_test::write_file(dir / "ctrl/main.ini", "name=Half\n");
    const kro_test::RunResult run = check(dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("nor is it a Synchronet board"), std::string::npos) << run.out;
}

} // namespace
} // namespace wwiv5_test
