// The session file as WWIV 5 writes it on Linux: 37 lines ending in LF (the
// modem-speed line alone in CR LF), the gfiles directory on line 17 with
// no trailing separator, the node's log name on line 19. That directory is
// where the comment, the ad list and the sysop log are.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/board_fixture.h"
#include "tests/support/wwiv5_chain.h"

namespace kro_test {
namespace {

class Wwiv5Session : public BoardTest {
  protected:
    RunResult run_upload(const std::string& gfiles) {
        write_file(board.path("CHAIN.TXT"), wwiv5_chain(gfiles, board.root() + "/DATA"));
        put_upload("GAME.ZIP", "an archive");
        // PKZIP keeps the comment it is handed on its standard input.
        write_fake_tool(board.tools(), "PKZIP", board.tool_record(), 0,
                        "if [ \"$1\" = -kz ]; then cat > " +
                            shell_quote(board.path("comment.got")) + "; fi");
        return board.run({"C:\\UP\\GAME.ZIP"}, {"KROSCAN_COM1=fd:3", "KROSCAN_COM2"});
    }
};

// Line 17 names the directory itself: the files are looked for inside it.
TEST_F(Wwiv5Session, GfilesWithoutSeparatorIsThatDirectory) {
    const std::string gfiles = board.gfiles();
    ASSERT_NE(gfiles.back(), '/');

    const RunResult run = run_upload(gfiles);

    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string log = read_file(gfiles + "/inst-001.log");
    EXPECT_NE(log.find("Verifing -> GAME.ZIP"), std::string::npos) << log;
    EXPECT_NE(log.find(" Uploaded By KRO CALLER #2"), std::string::npos) << log;
    EXPECT_NE(log.find("(*) Comment Added\r\n"), std::string::npos) << log;
    EXPECT_FALSE(file_exists(gfiles + "inst-001.log"));
    // The comment reached PKZIP on its standard input; the ad list by name,
    // joined with the separator the line uses.
    EXPECT_EQ(read_file(board.path("comment.got")), "Uploaded to the Test BBS\r\n");
    const std::string calls = board.tool_calls();
    EXPECT_NE(calls.find("PKZIP -vb C:\\UP\\GAME.ZIP @" + gfiles + "/KRO-SCAN.ADS\n"),
              std::string::npos)
        << calls;
    EXPECT_NE(run.caller.find("Processing GAME.ZIP"), std::string::npos) << run.caller;
}

// Text that names no directory keeps being a prefix of the names.
TEST_F(Wwiv5Session, OtherTextStaysAPrefix) {
    const std::string prefix = board.path("GF");

    const RunResult run = run_upload(prefix);

    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string log = read_file(prefix + "inst-001.log");
    EXPECT_NE(log.find("Verifing -> GAME.ZIP"), std::string::npos) << log;
    EXPECT_FALSE(file_exists(board.gfiles() + "/inst-001.log"));
}

} // namespace
} // namespace kro_test
