// The hold: an upload moved out of the board's sight into the scanner's
// home, put back only on a pass and never over another file, its bytes as
// uploaded kept for the quarantine; and what an event that ended at any
// moment left in the hold, found by the next event of the node and moved to
// the quarantine, never lost.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "event/upload_hold.h"
#include "tests/support/temp_dir.h"

namespace {

using kro_test::entries;
using kro_test::file_exists;
using kro_test::make_directory;
using kro_test::read_file;
using kro_test::TempDir;
using kro_test::write_file;

// A board's upload directory and a scanner's home on one file system.
struct HoldBoard {
    // The paths below are built from dir in their initialisers, and members are initialised in the
    // order they are declared, so dir has to stay first and home has to stand before quarantine
    // and held.
    TempDir dir{"kro-hold"};
    std::string uploads = dir / "uploads";
    std::string home = dir / "home";
    std::string quarantine = home + "/quarantine";
    // The node "001" is spelled out here, in entry() and in open_node; all three must agree, or
    // the tests would look into another node's hold.
    std::string held = home + "/held/001";
    HoldBoard() {
        make_directory(uploads);
        // Only the upload directory and the home are made here. The hold and the quarantine are
        // left to the code under test, so a test can tell from a missing quarantine that nothing
        // was put there.
        make_directory(home);
    }
    // Serves the recovery done while the hold is opened. The name field stays empty because no
    // upload is in hand at that moment; the failure test fills it with "game.zip".
    QuarantineEntry entry() const { return {quarantine, "001", "", {}}; }
    // The quarantined bytes, one string per file, in name order; each has
    // its record beside it.
    std::vector<std::string> kept() const {
        std::vector<std::string> bytes;
        for (const std::string& name : entries(quarantine)) {
            if (protocol::is_record_name(name)) {
                continue;
            }
            bytes.push_back(read_file(quarantine + "/" + name));
            // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns
            // void. A missing record fails the test, and the bytes are still returned for the
            // comparison.
            EXPECT_TRUE(kro_test::file_exists(quarantine + "/" + protocol::record_name_for(name)))
                << name;
        }
        return bytes;
    }
};

// Opens the hold the way an event of node 001 does. The last argument is how long to wait for a
// hold that is in use; the test with two events passes 1 so that its expected refusal comes
// sooner.
int open_node(const HoldBoard& board, UploadHold& hold, std::vector<std::string>& recovered,
              std::string& problem, unsigned wait_s = 5) {
    return open_hold(board.home, "001", wait_s, board.entry(), recovered, hold, problem);
}

TEST(UploadHold, TakesTheUploadOutOfTheBoardsSightAndKeepsItsBytes) {
    HoldBoard board;
    write_file(board.uploads + "/game.zip", "as uploaded");
    UploadHold hold;
    std::vector<std::string> recovered;
    std::string problem;
    ASSERT_EQ(open_node(board, hold, recovered, problem), 0) << problem;

    ASSERT_EQ(hold_upload(hold, board.uploads + "/game.zip", problem), 0) << problem;

    EXPECT_TRUE(entries(board.uploads).empty());
    EXPECT_EQ(hold.dir, board.held);
    EXPECT_EQ(held_path(hold), board.held + "/game.zip");
    EXPECT_EQ(read_file(board.held + "/game.zip"), "as uploaded");
    // From here on the hold has two copies: game.zip, which may be stamped and goes back on a
    // pass, and .uploaded, which stays as it came and is what the quarantine gets on a failure.
    EXPECT_EQ(read_file(board.held + "/.uploaded"), "as uploaded");
    EXPECT_TRUE(recovered.empty());
    struct stat info {};
    ASSERT_EQ(stat(board.held.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: the owner alone
    // may enter the hold.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    close_hold(hold);
}

TEST(UploadHold, APassGoesBackUnderItsNameAsJudgedAndLeavesTheHoldEmpty) {
    HoldBoard board;
    write_file(board.uploads + "/game.zip", "as uploaded");
    UploadHold hold;
    std::vector<std::string> recovered;
    std::string problem;
    ASSERT_EQ(open_node(board, hold, recovered, problem), 0) << problem;
    ASSERT_EQ(hold_upload(hold, board.uploads + "/game.zip", problem), 0) << problem;
    // Plays the part of a scanner that rewrites the held file. With different bytes in the two
    // copies, the test can see which one goes back.
    write_file(held_path(hold), "as uploaded, stamped");

    ASSERT_EQ(release_upload(hold, problem), 0) << problem;

    EXPECT_EQ(read_file(board.uploads + "/game.zip"), "as uploaded, stamped");
    EXPECT_EQ(entries(board.uploads), std::vector<std::string>{"game.zip"});
    EXPECT_TRUE(entries(board.held).empty());
    // On a pass the copy in .uploaded is dropped with the hold's other contents and not
    // quarantined, so not even the directory is made.
    EXPECT_FALSE(file_exists(board.quarantine));
    close_hold(hold);
}

TEST(UploadHold, APassNeverReplacesAFileThatTookItsName) {
    HoldBoard board;
    write_file(board.uploads + "/game.zip", "as uploaded");
    UploadHold hold;
    std::vector<std::string> recovered;
    std::string problem;
    ASSERT_EQ(open_node(board, hold, recovered, problem), 0) << problem;
    ASSERT_EQ(hold_upload(hold, board.uploads + "/game.zip", problem), 0) << problem;
    // The name is taken again between the hold and the release, the moment at which a plain rename
    // would silently replace the newer file.
    write_file(board.uploads + "/game.zip", "another node's upload");

    // A taken name gives 1, apart from the -1 that other refusals in these tests give, so a caller
    // can tell the two apart.
    EXPECT_EQ(release_upload(hold, problem), 1) << problem;

    EXPECT_EQ(read_file(board.uploads + "/game.zip"), "another node's upload");
    // The upload still counts as held and its file is still there, so a refused release loses
    // nothing.
    EXPECT_TRUE(hold.held);
    EXPECT_EQ(read_file(held_path(hold)), "as uploaded");
    close_hold(hold);
}

TEST(UploadHold, AFailureKeepsTheBytesAsUploadedNotAsStamped) {
    HoldBoard board;
    write_file(board.uploads + "/game.zip", "as uploaded");
    UploadHold hold;
    std::vector<std::string> recovered;
    std::string problem;
    ASSERT_EQ(open_node(board, hold, recovered, problem), 0) << problem;
    ASSERT_EQ(hold_upload(hold, board.uploads + "/game.zip", problem), 0) << problem;
    // Stamping before the failure makes the two copies differ; without it the test could not show
    // which of them was quarantined.
    write_file(held_path(hold), "as uploaded, stamped");
    std::string where;

    ASSERT_EQ(quarantine_held(hold, {board.quarantine, "001", "game.zip", {}}, where, problem), 0)
        << problem;

    EXPECT_EQ(read_file(where), "as uploaded");
    // Only the end of the quarantined name is checked, the node and then the upload's name. What
    // comes before it is not fixed by this test.
    EXPECT_NE(where.find("-n001-game.zip"), std::string::npos) << where;
    EXPECT_TRUE(entries(board.uploads).empty());
    // Both copies have left the hold although only one was kept: the stamped one is given up on a
    // failure.
    EXPECT_TRUE(entries(board.held).empty());
    close_hold(hold);
}

TEST(UploadHold, TwoEventsOfOneNodeNeverShareTheHold) {
    HoldBoard board;
    UploadHold first;
    UploadHold second;
    std::vector<std::string> recovered;
    std::string problem;
    ASSERT_EQ(open_node(board, first, recovered, problem), 0) << problem;

    // The first hold is still open, so the second open has to give up after its wait instead of
    // sharing the directory.
    EXPECT_EQ(open_node(board, second, recovered, problem, 1), -1);
    EXPECT_NE(problem.find("another event of this node"), std::string::npos) << problem;
    close_hold(first);
    // The same UploadHold that was refused is used again, so a failed open must leave it fit for
    // another try, and close_hold must let the node go.
    EXPECT_EQ(open_node(board, second, recovered, problem, 1), 0) << problem;
    close_hold(second);
}

TEST(UploadHold, ANameWithALeadingDotStaysWhereItIs) {
    HoldBoard board;
    // This is the very name under which the hold keeps the bytes as uploaded, so an upload called
    // so would meet the hold's own file there.
    write_file(board.uploads + "/.uploaded", "as uploaded");
    UploadHold hold;
    std::vector<std::string> recovered;
    std::string problem;
    ASSERT_EQ(open_node(board, hold, recovered, problem), 0) << problem;

    EXPECT_EQ(hold_upload(hold, board.uploads + "/.uploaded", problem), -1);

    // The refusal comes before anything is moved: the hold stays empty and the file keeps its
    // place and its bytes.
    EXPECT_FALSE(hold.held);
    EXPECT_EQ(read_file(board.uploads + "/.uploaded"), "as uploaded");
    close_hold(hold);
}

// Across file systems (the board's files on one disk, the home on
// another): the upload waits under a hidden name in its own directory while
// it is copied, and goes back the same way.
TEST(UploadHoldAcrossFileSystems, CopiesInWholeAndBackWithItsModeAndTime) {
    HoldBoard board;
    struct stat home {};
    struct stat shm {};
    // The device numbers are compared only after both stat calls succeeded, as the || stops at the
    // first true part. On one and the same device the move would be a plain rename, and the
    // copying would go untested.
    if (stat("/dev/shm", &shm) != 0 || stat(board.home.c_str(), &home) != 0 ||
        shm.st_dev == home.st_dev || access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second file system to move across";
    }
    // mkdtemp writes the chosen name over the X letters, so this has to be an array that can be
    // changed, not a pointer to a literal.
    char made[] = "/dev/shm/kro-hold-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    // A failed ASSERT leaves the test at once; the destructor removes the directory then too, so
    // nothing stays behind in /dev/shm.
    struct OtherDisk {
        std::string dir;
        ~OtherDisk() { kro_test::remove_tree(dir); }
        const std::string& path() const { return dir; }
    } other_disk{made};
    const std::string upload = other_disk.path() + "/big.zip";
    const std::string bytes(300000, 'z');
    write_file(upload, bytes, 0640);
    // The access time and the modification time, both far in the past, so that a copy which took
    // the present time instead would show.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, upload.c_str(), times, 0), 0);
    UploadHold hold;
    std::vector<std::string> recovered;
    std::string problem;
    ASSERT_EQ(open_node(board, hold, recovered, problem), 0) << problem;

    ASSERT_EQ(hold_upload(hold, upload, problem), 0) << problem;
    EXPECT_TRUE(entries(other_disk.path()).empty());
    EXPECT_EQ(read_file(held_path(hold)), bytes);
    ASSERT_EQ(release_upload(hold, problem), 0) << problem;

    EXPECT_EQ(entries(other_disk.path()), std::vector<std::string>{"big.zip"});
    EXPECT_EQ(read_file(upload), bytes);
    struct stat info {};
    ASSERT_EQ(stat(upload.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_TRUE(entries(board.held).empty());
    close_hold(hold);
}

// What an event that ended at some moment left in the node's hold, and in
// the upload's own directory; the next event keeps every whole copy in the
// quarantine, and the hold is empty again.
struct LeftCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> held;    // name in the hold, bytes
    std::vector<std::pair<std::string, std::string>> uploads; // name in the upload dir, bytes
    bool noted;                                               // the hold's note was written
    std::vector<std::string> kept;                            // the quarantine's bytes, sorted
    std::vector<std::string> uploads_after;                   // what the upload dir lists then
};

std::ostream& operator<<(std::ostream& out, const LeftCase& c) {
    return out << c.label;
}

class UploadHoldLeft : public ::testing::TestWithParam<LeftCase> {};

TEST_P(UploadHoldLeft, TheNextEventQuarantinesItAndDeletesNoWholeCopy) {
    const LeftCase& c = GetParam();
    HoldBoard board;
    // The hold is laid out by hand, without opening it, to stand as an ended event left it.
    make_directory(board.home + "/held");
    make_directory(board.held);
    for (const auto& [name, bytes] : c.held) {
        write_file(board.held + "/" + name, bytes);
    }
    for (const auto& [name, bytes] : c.uploads) {
        write_file(board.uploads + "/" + name, bytes);
    }
    if (c.noted) {
        // The note has three lines: the upload's own path, its hidden name on the way in and its
        // hidden name on the way back. They lead the next event to copies that lie outside the
        // hold.
        write_file(board.held + "/.from", board.uploads + "/game.zip\n" + board.uploads +
                                              "/.kro-scan-in.001.game.zip\n" + board.uploads +
                                              "/.kro-scan-out.001.game.zip\n");
    }
    UploadHold hold;
    std::vector<std::string> recovered;
    std::string problem;

    // Opening does the recovery itself and still gives 0, so leftovers do not stop the new event.
    ASSERT_EQ(open_node(board, hold, recovered, problem), 0) << problem;

    std::vector<std::string> kept = board.kept();
    // The quarantine lists by file name, which need not follow the order of the bytes, so both
    // sides are compared sorted.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
    // One line is reported for each kept copy: "crossing in, copied" finds U in two places and
    // gives two lines.
    EXPECT_EQ(recovered.size(), c.kept.size());
    for (const std::string& line : recovered) {
        EXPECT_NE(line.find("left in the hold by an event that ended, quarantined: " +
                            board.quarantine + "/"),
                  std::string::npos)
            << line;
    }
    EXPECT_TRUE(entries(board.held).empty());
    EXPECT_EQ(entries(board.uploads), c.uploads_after);
    close_hold(hold);
}

// A .partial file is never kept, since a whole copy still exists elsewhere. The way back shows the
// finer rule: with game.zip still held, the hidden file with "U, st" is an unfinished copy and
// goes; with the held one gone, the same hidden name has the whole "U, stamped" and is kept. Equal
// copies are both kept. With the note alone, game.zip stays in the upload directory untouched,
// although the note names it.
INSTANTIATE_TEST_SUITE_P(
    Moments, UploadHoldLeft,
    ::testing::Values(LeftCase{"nothing", {}, {}, false, {}, {}},
                      LeftCase{
                          "moved in, not yet copied", {{"game.zip", "U"}}, {}, true, {"U"}, {}},
                      LeftCase{"copying the bytes as uploaded",
                               {{"game.zip", "U"}, {".partial", "u"}},
                               {},
                               true,
                               {"U"},
                               {}},
                      LeftCase{"during KRO-SCAN, stamped",
                               {{"game.zip", "U, stamped"}, {".uploaded", "U"}},
                               {},
                               true,
                               {"U", "U, stamped"},
                               {}},
                      LeftCase{"the note alone, the upload never moved",
                               {},
                               {{"game.zip", "U"}},
                               true,
                               {},
                               {"game.zip"}},
                      LeftCase{"crossing in, copying",
                               {{".partial", "u"}},
                               {{".kro-scan-in.001.game.zip", "U"}},
                               true,
                               {"U"},
                               {}},
                      LeftCase{"crossing in, copied",
                               {{"game.zip", "U"}},
                               {{".kro-scan-in.001.game.zip", "U"}},
                               true,
                               {"U", "U"},
                               {}},
                      LeftCase{"crossing back, copying",
                               {{"game.zip", "U, stamped"}},
                               {{".kro-scan-out.001.game.zip", "U, st"}},
                               true,
                               {"U, stamped"},
                               {}},
                      LeftCase{"crossing back, the held one gone",
                               {},
                               {{".kro-scan-out.001.game.zip", "U, stamped"}},
                               true,
                               {"U, stamped"},
                               {}},
                      LeftCase{"no note, a file of another name",
                               {{"other.arj", "O"}, {".uploaded", "O"}},
                               {},
                               false,
                               {"O", "O"},
                               {}}));

} // namespace
