// The exit-status event end to end on the Synchronet stand-in: KRO-SCAN set
// up by kro-install --synchronet, its two testers run as the board runs
// them (after the board's own two ZIP testers), with the real adapters,
// archivers and the test signature database; the same uploads the WWIV 5
// stand-in takes.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_tool.h"
#include "tests/support/sbbs_standin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"
#include "tests/support/upload_samples.h"

namespace sbbs_test {
namespace {

using kro_test::copies_in;
using kro_test::eicar;
using kro_test::entries;
using kro_test::file_exists;
using kro_test::read_file;
using kro_test::shell_quote;
using kro_test::wait_for_file;

const char* verdict_name(BoardVerdict verdict) {
    switch (verdict) {
    case BoardVerdict::received:
        return "received";
    case BoardVerdict::had_errors:
        return "HAD ERRORS";
    case BoardVerdict::zero_length:
        return "zero length";
    case BoardVerdict::received_missing:
        return "a record of -1 bytes";
    }
    return "?";
}

struct UploadCase {
    const char* label;
    const char* name; // as the caller typed it
    std::function<std::string()> bytes;
    bool received;
    const char* reason; // in KRO-SCAN's log when refused
};

std::ostream& operator<<(std::ostream& out, const UploadCase& c) {
    return out << c.label;
}

class SbbsUploadEvent : public ::testing::TestWithParam<UploadCase> {};

TEST_P(SbbsUploadEvent, GetsTheBoardsVerdict) {
    const UploadCase& c = GetParam();
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    // KRO-SCAN alone judges: the board's own ZIP testers go.
    board.remove_testers("zip ");
    const std::string bytes = c.bytes();

    const SbbsUpload upload = board.upload(c.name, bytes);

    const std::string log = read_file(board.sysop_log());
    EXPECT_NE(log.find("Verifing -> "), std::string::npos) << log;
    EXPECT_EQ(entries(board.held_dir()), std::vector<std::string>{});
    const std::string path = board.upload_dir() + "/" + c.name;
    if (c.received) {
        EXPECT_EQ(upload.verdict, BoardVerdict::received)
            << verdict_name(upload.verdict) << upload.log;
        EXPECT_TRUE(board.quarantined_copies(c.name).empty());
        EXPECT_NE(upload.log.find(std::string("kro-status-event: node 1: ") + c.name + " passed ("),
                  std::string::npos)
            << upload.log;
        return;
    }
    EXPECT_EQ(upload.verdict, BoardVerdict::had_errors)
        << verdict_name(upload.verdict) << upload.log;
    EXPECT_FALSE(file_exists(path));
    const std::vector<std::string> copies = board.quarantined_copies(c.name);
    ASSERT_EQ(copies.size(), 1u) << upload.log;
    EXPECT_EQ(read_file(copies[0]), bytes);
    EXPECT_NE(log.find(std::string(c.name) + " failed (" + c.reason +
                       "), quarantined: " + copies[0] + "\r\n"),
              std::string::npos)
        << log << upload.log;
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, SbbsUploadEvent,
    ::testing::Values(
        UploadCase{"clean ZIP", "HELLO.ZIP", kro_test::clean_zip, true, ""},
        UploadCase{"infected three deep", "GAME.ZIP", kro_test::infected_three_deep, false,
                   "virus scan 1"},
        UploadCase{"damaged ZIP", "BROKEN.ZIP", kro_test::damaged_zip, false, "test 2"},
        UploadCase{"damaged ARJ", "BROKEN.ARJ", kro_test::damaged_arj, false, "test 3"},
        UploadCase{"clean ARJ", "HELLO.ARJ",
                   [] { return kro_test::arj_of("README.TXT", "a clean upload\r\n"); }, true, ""},
        UploadCase{"infected ARC", "BAD.ARC",
                   [] { return kro_test::stored_arc("EICAR.COM", eicar()); }, false,
                   "ARC archives cannot be scanned"},
        UploadCase{"clean ARC", "OLD.ARC",
                   [] { return kro_test::stored_arc("README.TXT", "clean\r\n"); }, false,
                   "ARC archives cannot be scanned"},
        UploadCase{"clean text", "README.TXT", [] { return std::string("a clean upload\r\n"); },
                   true, ""},
        UploadCase{"infected text", "EICAR.TXT", eicar, false, "virus found by SCAN"},
        UploadCase{"clean picture", "PIC.GIF", kro_test::tiny_gif, true, ""},
        UploadCase{"infected picture", "PIC.GIF", eicar, false, "virus found by SCAN"},
        // The board lets blanks and "$ ( ) & !" into a name: the line's %F
        // is split at the blank and joined back; nothing reaches a shell.
        UploadCase{"a blank", "TWO WORDS.ZIP", kro_test::infected_three_deep, false,
                   "virus scan 1"},
        UploadCase{"command substitution", "$(ID).ZIP", kro_test::infected_three_deep, false,
                   "virus scan 1"},
        UploadCase{"all of them, clean", "A ($&)! B.TXT",
                   [] { return std::string("a clean upload\r\n"); }, true, ""}));

// With the board's own ZIP testers before KRO-SCAN's: a clean ZIP is
// received with KRO-SCAN's comment in place of the board's and the ad
// gone, and the caller saw every step on the node's relay.
TEST(SbbsUploadEventZip, ACleanZipIsReceivedStampedWithoutItsAd) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;

    const SbbsUpload upload = board.upload("HELLO.ZIP", kro_test::clean_zip());

    ASSERT_EQ(upload.verdict, BoardVerdict::received) << verdict_name(upload.verdict) << upload.log;
    const std::string kept = read_file(board.upload_dir() + "/HELLO.ZIP");
    EXPECT_NE(kro_test::zip_comment(kept).find("Uploaded to the Stand-in BBS"), std::string::npos);
    EXPECT_EQ(kro_test::zip_names(kept), "README.TXT\n");
    for (const char* step : {"for CRC errors", "for viruses", "Searching For Nested Archives",
                             "Adding BBS comment to ", "Removing BBS ads from ", "Completed ",
                             "Returning to Stand-in BBS", "Your SysOp, The Sysop"}) {
        EXPECT_NE(upload.caller.find(step), std::string::npos) << step << upload.caller;
    }
    // Four testers ran: the board's two, the judge and the check after it.
    EXPECT_EQ(upload.commands.size(), 4u);
    EXPECT_NE(read_file(board.sysop_log()).find("Uploaded By KRO CALLER #1"), std::string::npos);
}

// The board's own ZIP test comes first: a damaged ZIP is refused before
// KRO-SCAN's judge runs, and the board deletes it (nothing of KRO-SCAN's
// keeps it).
TEST(SbbsUploadEventZip, TheBoardsOwnTestRefusesADamagedZipFirst) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;

    const SbbsUpload upload = board.upload("BROKEN.ZIP", kro_test::damaged_zip());

    EXPECT_EQ(upload.verdict, BoardVerdict::had_errors);
    ASSERT_EQ(upload.commands.size(), 1u);
    EXPECT_EQ(upload.commands[0].find("unzip -tqq "), 0u);
    EXPECT_TRUE(board.quarantined_copies("BROKEN.ZIP").empty());
}

// A name without an extension runs no tester: the board receives it
// unjudged (kro-install tells the sysop so).
TEST(SbbsUploadEventNoExtension, RunsNoTesterAtAll) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;

    const SbbsUpload upload = board.upload("README", eicar());

    EXPECT_EQ(upload.verdict, BoardVerdict::received);
    EXPECT_TRUE(upload.commands.empty());
}

// The caller's alias comes from the user base and never reaches the
// board's line: an alias the board allows, with ";", "|", "<", ">" and
// "$", is only a name in the log.
TEST(SbbsUploadEventAlias, AnAliasWithShellCharactersIsOnlyAName) {
    // As long as the board lets an alias be (25 characters); a shell would
    // leave the file X in ctrl/, the testers' directory.
    const std::string alias = "A;touch X|<>$(id)";
    SbbsStandIn board("sbbs", alias);
    const std::string mark = board.ctrl() + "/X";
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;

    const SbbsUpload upload = board.upload("README.TXT", "a clean upload\r\n");

    EXPECT_EQ(upload.verdict, BoardVerdict::received) << upload.log;
    EXPECT_FALSE(file_exists(mark));
    for (const std::string& line : upload.commands) {
        EXPECT_EQ(line.find_first_of("<>|;\""), std::string::npos) << line;
    }
    EXPECT_NE(read_file(board.sysop_log()).find("Uploaded By " + alias + " #1"), std::string::npos)
        << read_file(board.sysop_log());
}

// An upload that cannot be judged never stays: whatever is broken in the
// scanner's home, the judge answers non-zero with the upload quarantined.
struct BrokenCase {
    const char* label;
    const char* remove;             // a file of the home taken away, or ""
    const char* scan_script;        // SCAN replaced by this shell text, or ""
    std::vector<std::string> extra; // what the board's environment holds besides
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& c) {
    return out << c.label;
}

class SbbsBrokenHome : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(SbbsBrokenHome, RefusesAndQuarantinesTheUpload) {
    const BrokenCase& c = GetParam();
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    board.remove_testers("zip ");
    if (*c.remove != '\0') {
        ASSERT_EQ(unlink((board.home() + "/" + c.remove).c_str()), 0);
    }
    if (*c.scan_script != '\0') {
        kro_test::write_script(board.home(), "SCAN", c.scan_script);
    }
    const std::string bytes = kro_test::clean_zip();

    const SbbsUpload upload = board.upload("HELLO.ZIP", bytes, 1, 1, c.extra);

    EXPECT_EQ(upload.verdict, BoardVerdict::had_errors) << upload.log;
    const std::vector<std::string> copies = board.quarantined_copies("HELLO.ZIP");
    ASSERT_EQ(copies.size(), 1u) << upload.log;
    EXPECT_EQ(read_file(copies[0]), bytes);
    EXPECT_NE(upload.log.find(std::string("HELLO.ZIP failed (") + c.reason), std::string::npos)
        << upload.log;
}

INSTANTIATE_TEST_SUITE_P(
    Homes, SbbsBrokenHome,
    ::testing::Values(
        BrokenCase{"program missing", "KRO-SCAN.EXE", "", {}, "KRO-SCAN could not be started"},
        BrokenCase{"no signatures", "", "", {"KROSCAN_CLAMAV_DB=/nonexistent"}, "virus scan 2"},
        // The board sets no time limit of its own: the event's holds.
        BrokenCase{"time limit",
                   "",
                   "exec sleep 30",
                   {"KROSCAN_EVENT_TIMEOUT=2"},
                   "KRO-SCAN ran past the time limit"}));

// A caller on node 2: the node's own held directory, session file and
// work directory; the user of the line, not the node's first.
TEST(SbbsUploadEventNodes, TheSecondNodeHasItsOwn) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;

    const SbbsUpload upload = board.upload("README.TXT", "a clean upload\r\n", 2, 2);

    EXPECT_EQ(upload.verdict, BoardVerdict::received) << upload.log;
    EXPECT_TRUE(file_exists(board.home() + "/CHAIN.002"));
    EXPECT_TRUE(file_exists(board.held_dir(2)));
    EXPECT_NE(read_file(board.sysop_log()).find("Uploaded By KRO TWO #2"), std::string::npos)
        << read_file(board.sysop_log());
    EXPECT_NE(upload.log.find("kro-status-event: node 2: README.TXT passed"), std::string::npos)
        << upload.log;
}

// The moment the judge is ended at: a program of the scanner's home marks
// its start and sleeps.
struct KillCase {
    const char* label;
    const char* program;
    const char* name;
    bool text; // a plain text upload, else a clean ZIP
    int signal;
    bool confirm;         // the check after the judge is on the board's list
    BoardVerdict verdict; // what the board then does
};

std::ostream& operator<<(std::ostream& out, const KillCase& c) {
    return out << c.label;
}

class SbbsKilledEvent : public ::testing::TestWithParam<KillCase> {};

TEST_P(SbbsKilledEvent, NeverLeavesAnUnjudgedUploadInTheFileBase) {
    const KillCase& c = GetParam();
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    board.remove_testers("zip ");
    if (!c.confirm) {
        board.remove_testers("--confirm");
    }
    const std::string program = board.home() + "/" + c.program;
    ASSERT_EQ(rename(program.c_str(), (program + ".real").c_str()), 0);
    const std::string mark = board.home() + "/standing-still";
    kro_test::write_script(board.home(), c.program,
                           ": > " + shell_quote(mark) + "\nexec sleep 120\n");
    const std::string bytes = c.text ? std::string("a text upload\r\n") : kro_test::clean_zip();

    // The judge, once it is the program that runs: it is ended when the
    // program of the home stands still.
    auto judge_started = [&](const std::string& line, const kro_test::StartedProgram& started) {
        if (line.find("kro-status-event") == std::string::npos ||
            line.find("--confirm") != std::string::npos) {
            return;
        }
        ASSERT_TRUE(wait_for_file(mark));
        ASSERT_EQ(kill(started.pid, c.signal), 0);
    };
    const SbbsUpload upload = board.upload(c.name, bytes, 1, 1, {}, judge_started);

    EXPECT_EQ(upload.verdict, c.verdict) << verdict_name(upload.verdict) << upload.log;
    EXPECT_FALSE(file_exists(board.upload_dir() + "/" + c.name));
    // The bytes are kept: in the quarantine (the check after the judge
    // moved them there), or in the hold for the node's next event.
    EXPECT_GE(copies_in(board.quarantine(), bytes) + copies_in(board.held_dir(), bytes), 1)
        << upload.log;
    if (c.confirm) {
        EXPECT_EQ(entries(board.held_dir()), std::vector<std::string>{});
        EXPECT_NE(upload.log.find(std::string(c.name) + ": left in the hold by an event that "
                                                        "ended, quarantined: "),
                  std::string::npos)
            << upload.log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SbbsKilledEvent,
    ::testing::Values(KillCase{"before KRO-SCAN, killed", "KRO-SCAN.EXE", "GAME.ZIP", false,
                               SIGKILL, true, BoardVerdict::had_errors},
                      KillCase{"before KRO-SCAN, terminated", "KRO-SCAN.EXE", "GAME.ZIP", false,
                               SIGTERM, true, BoardVerdict::had_errors},
                      KillCase{"during KRO-SCAN's virus scan, killed", "SCAN", "GAME.ZIP", false,
                               SIGKILL, true, BoardVerdict::had_errors},
                      KillCase{"during KRO-SCAN's virus scan, terminated", "SCAN", "GAME.ZIP",
                               false, SIGTERM, true, BoardVerdict::had_errors},
                      KillCase{"after KRO-SCAN, killed", "SCAN", "README.TXT", true, SIGKILL, true,
                               BoardVerdict::had_errors},
                      // Without the check after it, the board reads the killed judge as
                      // a pass and records the file it no longer finds: -1 bytes, nothing
                      // on disk; the bytes are in the hold.
                      KillCase{"during KRO-SCAN, killed, no check after it", "SCAN", "GAME.ZIP",
                               false, SIGKILL, false, BoardVerdict::received_missing}));

} // namespace
} // namespace sbbs_test
