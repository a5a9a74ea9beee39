// From an infected upload on the Synchronet stand-in to the sysop's hand:
// the event keeps it with a record naming the caller and the virus,
// kro-quarantine lists it, puts it back into the file directory it came
// from with the board's command that adds it to the file base, and
// deletes another.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/sbbs_standin.h"
#include "tests/support/test_virus.h"
#include "tests/support/upload_samples.h"

namespace sbbs_test {
namespace {

using kro_test::read_file;

kro_test::RunResult kro_quarantine(const SbbsStandIn& board,
                                   const std::vector<std::string>& words) {
    std::vector<std::string> arguments = {board.root()};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return kro_test::run_built("kro-quarantine", arguments);
}

// A path without a slash comes back whole, because npos + 1 wraps round to 0.
std::string name_of(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

TEST(SbbsQuarantineCommand, ListsReleasesAndDeletesWhatTheEventKept) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    board.remove_testers("zip ");
    const std::string infected = kro_test::zip_of("EICAR.COM", kro_test::eicar());
    ASSERT_EQ(board.upload("GAME.ZIP", infected).verdict, BoardVerdict::had_errors);
    ASSERT_EQ(board.upload("BROKEN.ZIP", kro_test::damaged_zip(), 2, 2).verdict,
              BoardVerdict::had_errors);
    // at(0) throws when no copy was kept, which fails the test here instead of reading past the
    // end of an empty vector.
    const std::string game = name_of(board.quarantined_copies("GAME.ZIP").at(0));
    const std::string damaged = name_of(board.quarantined_copies("BROKEN.ZIP").at(0));

    const kro_test::RunResult list = kro_quarantine(board, {"list"});
    EXPECT_EQ(list.exit_status, 0) << list.err;
    EXPECT_NE(list.out.find("holds 2 uploads:"), std::string::npos) << list.out;
    // The parts are searched for one by one, so the list's column layout and order may change
    // without breaking this test. The size is that of the infected archive in bytes.
    for (const std::string& part :
         {game, damaged, std::string("KRO CALLER"), std::string("KRO TWO"),
          std::string("virus scan 1: Kro.Test.EICAR.UNOFFICIAL\n"), std::string("test 2"),
          std::to_string(infected.size())}) {
        EXPECT_NE(list.out.find(part), std::string::npos) << part << "\n" << list.out;
    }
    const kro_test::RunResult show = kro_quarantine(board, {"show", game});
    EXPECT_NE(show.out.find("board                synchronet\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("file area            bbs\n"), std::string::npos) << show.out;

    const kro_test::RunResult release = kro_quarantine(board, {"release", game});
    EXPECT_EQ(release.exit_status, 0) << release.err;
    // The released file must be back under its upload name, not its quarantine name, with its
    // bytes unchanged.
    EXPECT_EQ(read_file(board.upload_dir() + "/GAME.ZIP"), infected);
    // The command is printed for the sysop to run. The caller's alias holds a blank, so it must be
    // quoted to reach the shell as one word.
    EXPECT_NE(release.out.find("\n  SBBSCTRL=" + board.ctrl() + " " + board.root() +
                               "/exec/jsexec addfiles -dir=bbs -file=GAME.ZIP -from='KRO "
                               "CALLER'\n"),
              std::string::npos)
        << release.out;

    const kro_test::RunResult gone = kro_quarantine(board, {"delete", damaged});
    EXPECT_EQ(gone.exit_status, 0) << gone.err;
    // One upload was released and the other deleted. An empty directory shows that both commands
    // also took away the records kept beside the copies.
    EXPECT_TRUE(kro_test::entries(board.quarantine()).empty());
}

} // namespace
} // namespace sbbs_test
