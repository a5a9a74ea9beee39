// The built kro-quarantine as a sysop runs it: the board's root finds the
// home, the board's settings say where the quarantine is, and a command it
// does not know is a usage error that touches nothing.

#include <gtest/gtest.h>

#include <string>

#include "tests/quarantine/quarantine_fixture.h"
#include "tests/support/program_runner.h"

namespace quarantine_test {
namespace {

// Gives back the exit status and the two output channels apart, so the tests can tell a report
// from an error.
kro_test::RunResult kro_quarantine(const std::vector<std::string>& arguments) {
    return kro_test::run_built("kro-quarantine", arguments);
}

TEST(KroQuarantine, ListsTheQuarantineTheSettingsFileNames) {
    QuarantineBoard board;
    // This upload lies in the home's own quarantine as a decoy: a program that ignored the setting
    // would list it, and the exact comparison below would fail.
    board.hold("20261224-164921-n001-game.zip", "game.zip", "in the home's quarantine");
    kro_test::TempDir elsewhere("kro-elsewhere");
    kro_test::write_file(board.home() + "/kro-scan.conf",
                         "KROSCAN_QUARANTINE_DIR = " + elsewhere.path() + "\n");
    const kro_test::RunResult run = kro_quarantine({board.root()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "The quarantine " + elsewhere.path() + " holds nothing.\n");

    // With the setting gone from the same file, the listing falls back to the quarantine in the
    // home. This run also names the home instead of the board's root and spells out the list
    // command that the first run left off.
    kro_test::write_file(board.home() + "/kro-scan.conf", "# nothing set\n");
    const kro_test::RunResult home = kro_quarantine({board.home(), "list"});
    EXPECT_EQ(home.exit_status, 0) << home.err;
    EXPECT_NE(home.out.find("20261224-164921-n001-game.zip"), std::string::npos) << home.out;
}

TEST(KroQuarantine, NamesTheSettingsFilesProblemsAndGoesOn) {
    QuarantineBoard board;
    // The value is refused with a warning that names the file, the line and the text, and the
    // home's quarantine is used instead. The exit status stays 0.
    kro_test::write_file(board.home() + "/kro-scan.conf", "KROSCAN_QUARANTINE_DIR = here\n");
    const kro_test::RunResult run = kro_quarantine({board.root(), "list"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.err.find("warning: " + board.home() +
                           "/kro-scan.conf line 1: "
                           "KROSCAN_QUARANTINE_DIR = here: "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "The quarantine " + board.quarantine() + " holds nothing.\n");
}

TEST(KroQuarantine, ReleasesThroughTheProgram) {
    QuarantineBoard board;
    board.hold("20261224-164921-n001-game.zip", "game.zip", "bytes");
    const kro_test::RunResult run =
        kro_quarantine({board.root(), "release", "20261224-164921-n001-game.zip"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(kro_test::read_file(board.uploads() + "/game.zip"), "bytes");
}

TEST(KroQuarantine, AWrongUseTouchesNothing) {
    QuarantineBoard board;
    board.hold("20261224-164921-n001-game.zip", "game.zip", "bytes");
    const std::vector<std::string> before = kro_test::entries(board.quarantine());
    // In turn: no root, an unknown command with an id that is held, delete without its id, list
    // with one argument too many, and an option alone.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {},
             {board.root(), "remove", "20261224-164921-n001-game.zip"},
             {board.root(), "delete"},
             {board.root(), "list", "x"},
             {"--help"}}) {
        const kro_test::RunResult run = kro_quarantine(arguments);
        EXPECT_EQ(run.exit_status, 2) << run.err;
        EXPECT_NE(run.err.find("usage: kro-quarantine ROOT"), std::string::npos);
    }
    // The directory exists but has no home in it. That is a failure with status 1, not a usage
    // error with status 2.
    const kro_test::RunResult no_board = kro_quarantine({board.uploads()});
    EXPECT_EQ(no_board.exit_status, 1);
    EXPECT_NE(no_board.err.find("no scanner's home"), std::string::npos) << no_board.err;
    // One comparison after all six runs: no name in the quarantine has come or gone.
    EXPECT_EQ(kro_test::entries(board.quarantine()), before);
}

} // namespace
} // namespace quarantine_test
