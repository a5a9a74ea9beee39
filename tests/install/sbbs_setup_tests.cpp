// kro-install --synchronet on a stand-in board: the scanner's home beside
// ctrl/, the two testers in file.ini, the file without them kept aside, the
// board told to read its configuration again; a re-run changes nothing
// more, and a path the tester line cannot carry is refused before anything
// is written.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/sbbs_standin.h"
#include "tests/support/temp_dir.h"

namespace sbbs_test {
namespace {

using kro_test::file_exists;
using kro_test::read_file;

kro_test::RunResult install(const std::string& ctrl) {
    return kro_test::run_built("kro-install", {"--synchronet", ctrl});
}

TEST(SynchronetSetup, MakesTheHomeAndTheTwoTesters) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;

    for (const char* part : {"KRO-SCAN.EXE", "ARJ", "PKZIP", "PKUNZIP", "LHA", "ZOO", "SCAN",
                             "kro-status-event", "quarantine", "held"}) {
        EXPECT_TRUE(file_exists(board.home() + "/" + part)) << part;
    }
    const std::string ini = read_file(board.ctrl() + "/file.ini");
    const std::string event = board.home() + "/kro-status-event";
    EXPECT_NE(ini.find("[tester:2]\n\textension=*\n\tcmd=" + event + " %# %1 %H %z %F\n"),
              std::string::npos)
        << ini;
    EXPECT_NE(ini.find("[tester:3]\n\textension=*\n\tcmd=" + event + " --confirm %# %z %F\n"),
              std::string::npos)
        << ini;
    const std::string backup = read_file(board.ctrl() + "/file.ini.kro-scan.bak");
    EXPECT_EQ(backup.find("kro-status-event"), std::string::npos);
    EXPECT_NE(backup.find("[tester:1]"), std::string::npos);
    EXPECT_TRUE(file_exists(board.ctrl() + "/recycle"));
    const std::string out = board.install_output().out;
    EXPECT_NE(out.find(board.text() + "/KRO-SCAN.LOG"), std::string::npos) << out;
    EXPECT_NE(out.find("\"%@zip -z %f < %zzipmsg.txt\""), std::string::npos) << out;

    const std::string before = ini;
    const kro_test::RunResult again = install(board.ctrl());
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(read_file(board.ctrl() + "/file.ini"), before);
    EXPECT_EQ(read_file(board.ctrl() + "/file.ini.kro-scan.bak"), backup);
    EXPECT_NE(again.out.find("2 testers of KRO-SCAN's taken out"), std::string::npos) << again.out;
}

// A board whose path the line cannot carry: a blank (the board splits the
// line there) or a home too long for the board's 100 characters.
TEST(SynchronetSetup, RefusesAPathTheTesterLineCannotCarry) {
    for (const std::string& root : {std::string("my bbs/sbbs"),
                                    std::string(40, 'd') + "/" + std::string(40, 'e') + "/sbbs"}) {
        SbbsStandIn board(root);
        EXPECT_EQ(board.install_output().exit_status, 1) << root;
        EXPECT_NE(board.install_output().err.find("cannot go on a tester line"), std::string::npos)
            << board.install_output().err;
        EXPECT_FALSE(file_exists(board.home()));
        EXPECT_EQ(read_file(board.ctrl() + "/file.ini").find("kro-status-event"),
                  std::string::npos);
    }
}

TEST(SynchronetSetup, WantsABoardsCtrlDirectory) {
    kro_test::TempDir dir("kro-sbbs-none");
    const kro_test::RunResult run = install(dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("ctrl directory"), std::string::npos) << run.err;
}

} // namespace
} // namespace sbbs_test
