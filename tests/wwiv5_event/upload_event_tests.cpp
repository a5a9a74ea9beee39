// The WWIV 5 upload event end to end on the stand-in board: KRO-SCAN set up
// by kro-install --wwiv5, run by the line kro-install wrote, with the real
// adapters, archivers and the test signature database.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"
#include "tests/support/upload_samples.h"
#include "tests/support/wwiv_standin.h"

namespace wwiv5_test {
namespace {

using kro_test::clean_zip;
using kro_test::damaged_zip;
using kro_test::eicar;
using kro_test::infected_three_deep;
using kro_test::read_file;
using kro_test::zip_comment;
using kro_test::zip_names;

// The quarantined copy of `name`: exactly one.
std::string quarantined(const StandInBoard& board, const std::string& name) {
    std::string found;
    for (const std::string& copy : board.quarantined_copies(name)) {
        EXPECT_TRUE(found.empty()) << "two copies of " << name;
        found = copy;
    }
    return found;
}

// A clean upload stays, stamped with the board's comment and without the ad.
void expect_accepted_clean(const StandInBoard& board, const std::string& name,
                           const EventRun& event) {
    EXPECT_TRUE(event.accepted) << event.run.err;
    const std::string kept = read_file(board.upload_dir() + "/" + name);
    EXPECT_NE(zip_comment(kept).find("Uploaded to My WWIV BBS"), std::string::npos);
    EXPECT_EQ(zip_names(kept), "README.TXT\n");
    // The caller saw every step on the line.
    for (const char* step : {"for CRC errors", "for viruses", "Searching For Nested Archives",
                             "Adding BBS comment to ", "Removing BBS ads from ", "Completed "}) {
        EXPECT_NE(event.run.caller.find(step), std::string::npos) << step << event.run.caller;
    }
    EXPECT_TRUE(quarantined(board, name).empty());
}

// A failed upload is gone from WWIV's view, kept whole in quarantine, and
// the node's sysop log says where.
void expect_quarantined(const StandInBoard& board, const std::string& name,
                        const std::string& bytes, const EventRun& event, int node = 1) {
    EXPECT_FALSE(event.accepted) << event.run.err;
    const std::string copy = quarantined(board, name);
    ASSERT_FALSE(copy.empty()) << event.run.err;
    EXPECT_EQ(read_file(copy).size(), bytes.size());
    EXPECT_EQ(read_file(copy), bytes);
    const std::string log = read_file(board.node_log(node));
    EXPECT_NE(log.find("quarantined: " + copy + "\r\n"), std::string::npos) << log;
    EXPECT_NE(event.run.err.find("quarantined: " + copy), std::string::npos) << event.run.err;
    // The caller saw the steps on the line.
    EXPECT_NE(event.run.caller.find("for CRC errors"), std::string::npos) << event.run.caller;
}

struct UploadCase {
    const char* label;
    const char* name; // as WWIV stores it: 8.3, lower case
    std::function<std::string()> bytes;
    bool accepted;
};

std::ostream& operator<<(std::ostream& out, const UploadCase& c) {
    return out << c.label;
}

class WwivUpload : public ::testing::TestWithParam<UploadCase> {};

TEST_P(WwivUpload, GetsWwivsVerdict) {
    const UploadCase& c = GetParam();
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const std::string bytes = c.bytes();

    const EventRun event = board.upload(c.name, bytes);

    if (c.accepted) {
        expect_accepted_clean(board, c.name, event);
    } else {
        expect_quarantined(board, c.name, bytes, event);
    }
    // KRO-SCAN's own report is in the node's log in gfiles.
    EXPECT_NE(read_file(board.node_log(1)).find("Verifing -> "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, WwivUpload,
    ::testing::Values(UploadCase{"clean", "hello.zip", clean_zip, true},
                      UploadCase{"infected three deep", "game.zip", infected_three_deep, false},
                      UploadCase{"damaged", "broken.zip", damaged_zip, false},
                      // Unquoted, bash stops at "(" and never runs the event.
                      UploadCase{"parenthesis", "a(b.zip", infected_three_deep, false},
                      // Unquoted, "$(id)" is a command and the event gets another name.
                      UploadCase{"command substitution", "$(id).zip", infected_three_deep, false},
                      // Unquoted, "&" sends the event off before it has the name.
                      UploadCase{"ampersand", "x&y.zip", damaged_zip, false},
                      UploadCase{"all of them, clean", "($&)!.zip", clean_zip, true}));

// The same event on a line without the quotes: bash cuts "a(b.zip" short
// and the infected upload stays. The quotes are what makes it hold.
TEST(WwivUnquoted, LineLetsAnInfectedUploadWithAParenthesisThrough) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    board.replace_upload_cmd(board.home() + "/kro-wwiv5-event %1 %2 %3 %4 %H %N");

    const EventRun event = board.upload("a(b.zip", infected_three_deep());

    EXPECT_TRUE(event.accepted);
    EXPECT_NE(event.run.err.find("syntax error"), std::string::npos) << event.run.err;
}

// An upload that cannot be scanned at all never stays: whatever is broken
// in the scanner's home, it goes to quarantine with the reason in the log.
struct BrokenCase {
    const char* label;
    const char* remove;             // a file of the home taken away, or ""
    const char* scan_script;        // SCAN replaced by this shell text, or ""
    std::vector<std::string> extra; // what the BBS passes besides
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& c) {
    return out << c.label;
}

class WwivBrokenHome : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(WwivBrokenHome, QuarantinesTheUpload) {
    const BrokenCase& c = GetParam();
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    if (*c.remove != '\0') {
        ASSERT_EQ(unlink((board.home() + "/" + c.remove).c_str()), 0);
    }
    if (*c.scan_script != '\0') {
        kro_test::write_file(board.home() + "/SCAN", std::string("#!/bin/sh\n") + c.scan_script,
                             0755);
    }
    const std::string bytes = clean_zip();

    const EventRun event = board.upload("hello.zip", bytes, 1, c.extra);

    EXPECT_FALSE(event.accepted) << event.run.err;
    const std::string copy = quarantined(board, "hello.zip");
    ASSERT_FALSE(copy.empty()) << event.run.err;
    EXPECT_EQ(read_file(copy), bytes);
    EXPECT_NE(read_file(board.node_log(1)).find(std::string("hello.zip failed (") + c.reason),
              std::string::npos)
        << read_file(board.node_log(1)) << event.run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Homes, WwivBrokenHome,
    ::testing::Values(
        BrokenCase{"program missing", "KRO-SCAN.EXE", "", {}, "KRO-SCAN could not be started"},
        BrokenCase{"scanner missing", "SCAN", "", {}, "virus scan -1"},
        BrokenCase{"archiver missing", "PKUNZIP", "", {}, "test -1"},
        BrokenCase{"no signatures", "", "", {"KROSCAN_CLAMAV_DB=/nonexistent"}, "virus scan 2"},
        BrokenCase{"time limit",
                   "",
                   "exec sleep 30\n",
                   {"KROSCAN_EVENT_TIMEOUT=2"},
                   "KRO-SCAN ran past the time limit"}));

// A board far below the root, with a path longer than any DOS field.
TEST(WwivDeepBoard, ScansAndStampsWhereverTheBoardLives) {
    const std::string deep = "srv/bbs/" + std::string(70, 'l') + "/nodes/one/two/three/board";
    StandInBoard board(deep);
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    ASSERT_GT(board.upload_dir().size(), 120u);

    const EventRun clean = board.upload("hello.zip", clean_zip());
    expect_accepted_clean(board, "hello.zip", clean);
    const std::string infected = infected_three_deep();
    const EventRun bad = board.upload("game.zip", infected);
    expect_quarantined(board, "game.zip", infected, bad);
}

TEST(WwivTwoNodes, UploadAtOnceEachWithItsOwnVerdict) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const std::string infected = infected_three_deep();
    const std::string clean = clean_zip();
    EventRun one;
    EventRun two;
    EventRun three;
    std::thread node1([&] { one = board.upload("game.zip", infected, 1); });
    std::thread node2([&] { two = board.upload("hello.zip", clean, 2); });
    std::thread node3([&] { three = board.upload("other.zip", infected, 3); });
    node1.join();
    node2.join();
    node3.join();

    expect_quarantined(board, "game.zip", infected, one, 1);
    expect_accepted_clean(board, "hello.zip", two);
    expect_quarantined(board, "other.zip", infected, three, 3);
    EXPECT_TRUE(kro_test::file_exists(board.home() + "/CHAIN.TXT"));
    EXPECT_TRUE(kro_test::file_exists(board.home() + "/CHAIN.002"));
    EXPECT_TRUE(kro_test::file_exists(board.home() + "/CHAIN.003"));
}

} // namespace
} // namespace wwiv5_test
