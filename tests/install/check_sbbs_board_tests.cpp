// kro-install --check on a whole Synchronet stand-in set up by kro-install
// --synchronet: the set-up writes the settings file once and ends with the
// check; the board passes with signatures named, by its root or its ctrl/,
// and what a sysop's hand broke since is found.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/sbbs_standin.h"
#include "tests/support/temp_dir.h"

namespace sbbs_test {
namespace {

using kro_test::read_file;
using kro_test::write_file;

kro_test::RunResult kro_install(const std::string& option, const std::string& path) {
    return kro_test::run_built("kro-install", {option, path});
}

// The setting takes a single signature file, as here, or a directory of databases.
const std::string test_db = std::string(KROSCAN_SOURCE_DIR) + "/tools/signatures/kro-test.hdb";

TEST(SynchronetBoardCheck, TheSetUpWritesTheSettingsOnceAndEndsWithTheCheck) {
    SbbsStandIn board;
    const kro_test::RunResult& first = board.install_output();
    ASSERT_EQ(first.exit_status, 0) << first.err;
    const std::string settings = board.home() + "/kro-scan.conf";
    // The new file names the setting for the sysop to find, yet the report still counts every
    // setting as default.
    EXPECT_NE(read_file(settings).find("KROSCAN_CLAMAV_DB"), std::string::npos);
    EXPECT_NE(first.out.find("new: every setting at its default"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("\nkro-install: the Synchronet board of " + board.ctrl() +
                             ", as its upload testers see it\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("\nok    testers: [tester:2] judges every upload"), std::string::npos)
        << first.out;

    // The whole file is this one line, so a second set-up that rewrote it or added to it would
    // show in the comparison below.
    const std::string own = "KROSCAN_CLAMAV_DB = " + test_db + "\n";
    write_file(settings, own);
    const kro_test::RunResult again = kro_install("--synchronet", board.ctrl());
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(read_file(settings), own);
    EXPECT_NE(again.out.find("kept as it was"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("\nok    signatures: " + test_db + " (KROSCAN_CLAMAV_DB)"),
              std::string::npos)
        << again.out;
}

TEST(SynchronetBoardCheck, PassesTheBoardByItsRootOrItsCtrl) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    write_file(board.home() + "/kro-scan.conf", "KROSCAN_CLAMAV_DB = " + test_db + "\n");
    // Either path has to lead to the same board, so the same parts are expected from both runs.
    for (const std::string& path : {board.root(), board.ctrl()}) {
        const kro_test::RunResult run = kro_install("--check", path);
        EXPECT_EQ(run.exit_status, 0) << path << "\n" << run.out << run.err;
        EXPECT_EQ(run.out.find("\nFAIL"), std::string::npos) << run.out;
        // The plain literals are wrapped in std::string because a braced list in a range-for needs
        // one type for all its elements.
        for (const std::string& part :
             {"\nok    text: " + board.text() + " (the board's text directory",
              std::string("\nok    text: KRO-SCAN.CMT is there\n"),
              std::string("\nok    text: KRO-SCAN.ADS is there\n"),
              std::string("and kro-status-event are those of "),
              std::string("the file directory bbs")}) {
            EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
        }
    }
}

TEST(SynchronetBoardCheck, FindsWhatChangedOnTheBoardSinceItsSetUp) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    write_file(board.home() + "/kro-scan.conf",
               "KROSCAN_CLAMAV_DB = " + test_db + "\nKROSCAN_EVENT_TIMEOUT = 0\n");
    // The judge's line has no --confirm, so this takes out the check after it and leaves
    // [tester:2] alone, half of a pair.
    board.remove_testers(" --confirm ");
    kro_test::remove_tree(board.text() + "/KRO-SCAN.ADS");
    write_file(board.home() + "/kro-status-event", "#!/bin/sh\nexit 0\n", 0755);

    const kro_test::RunResult run = kro_install("--check", board.root());
    EXPECT_EQ(run.exit_status, 1) << run.out;
    // One text for each of the four faults: the testers, the ad list, the timeout and the event.
    // The total at the end shows that no fifth check failed with them.
    for (const std::string& line :
         {std::string("\nFAIL  testers: KRO-SCAN's testers are [tester:2]: the judge and the check "
                      "after it "
                      "belong side by side"),
          "\nFAIL  text: no KRO-SCAN.ADS in " + board.text() + ": put ",
          "\nFAIL  settings: " + board.home() +
              "/kro-scan.conf line 2: KROSCAN_EVENT_TIMEOUT = 0: not a whole number",
          "\nFAIL  programs: kro-status-event in " + board.home() + " differ from those of ",
          std::string("kro-install: 4 FAIL, ")}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

} // namespace
} // namespace sbbs_test
