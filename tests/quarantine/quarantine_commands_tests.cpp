// kro-quarantine's commands on a quarantine filled as the events fill it:
// what is held is listed with who sent it and why, a release puts the
// upload back whole where it came from and never over a file that is
// there, and no command loses an upload or reaches outside the quarantine.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "quarantine/quarantine_commands.h"
#include "tests/quarantine/quarantine_fixture.h"

namespace quarantine_test {
namespace {

using kro_test::file_exists;
using kro_test::read_file;

constexpr char held_id[] = "20261224-164921-n001-game.zip";
// 24 bytes without the terminator, the size that the List and Show tests expect as text, so a
// change here must be made there too. The space after \x04 ends the hex escape; a hex digit in its
// place would become part of it.
constexpr char held_bytes[] = "PK\x03\x04 the infected upload";

// One release and what must come of it. The label also becomes the test's name, so it may hold
// only letters, digits and underscores and must be unique.
struct ReleaseCase {
    const char* label;
    // What the board looks like before the release (the upload is held
    // with its record first).
    void (*prepare)(const QuarantineBoard& board);
    const char* id;
    bool released;
    const char* says; // in the report (released) or the error (not)
};

// Lets GoogleTest print a case by its label instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const ReleaseCase& c) {
    return out << c.label;
}

class Release : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(Release, PutsTheUploadBackWholeOrLeavesEverythingAsItWas) {
    const ReleaseCase& c = GetParam();
    QuarantineBoard board;
    board.hold(held_id, "game.zip", held_bytes);
    // Runs after hold(), so a case can replace or remove the record just written. The state to
    // compare with is read after this step, so that it includes what the case changed.
    c.prepare(board);
    const std::string target = board.uploads() + "/game.zip";
    const std::string before = read_file(target);
    const std::string held = board.quarantine() + "/" + held_id;
    const std::string record = held + ".record";
    const bool record_before = file_exists(record);

    const CommandRun run =
        run_command(release_held, board.quarantine(), board.home(), std::string(c.id));

    EXPECT_EQ(run.result, c.released ? 0 : 1) << run.out << run.err;
    // The text is looked for on one channel alone: a refusal reported on the output, or a success
    // on the error channel, fails here.
    EXPECT_NE((c.released ? run.out : run.err).find(c.says), std::string::npos)
        << run.out << run.err;
    if (c.released) {
        EXPECT_EQ(read_file(target), held_bytes);
        EXPECT_FALSE(file_exists(held));
        EXPECT_FALSE(file_exists(record));
    } else {
        EXPECT_EQ(read_file(target), before) << "a file under the name stays as it was";
        EXPECT_EQ(read_file(held), held_bytes) << "the upload stays in quarantine";
        // Compared with the earlier state and not with true, because the case without a record has
        // none to keep.
        EXPECT_EQ(file_exists(record), record_before);
    }
    // Nothing is left beside it of a copy that was made.
    for (const std::string& name : kro_test::entries(board.uploads())) {
        // rfind() with position 0 can match at the start of the name alone, so this tests for the
        // prefix.
        EXPECT_EQ(name.rfind(".kro-release-", 0), std::string::npos) << name;
    }
}

void nothing(const QuarantineBoard&) {}

void file_under_the_name(const QuarantineBoard& board) {
    kro_test::write_file(board.uploads() + "/game.zip", "a later upload of the same name");
}

// The link's target does not exist, so a check that follows links would find the name free. The
// release must see the link itself. A failed ASSERT leaves this helper, not the test that called
// it.
void link_under_the_name(const QuarantineBoard& board) {
    ASSERT_EQ(symlink("/nonexistent/target", (board.uploads() + "/game.zip").c_str()), 0);
}

void directory_under_the_name(const QuarantineBoard& board) {
    kro_test::make_directory(board.uploads() + "/game.zip");
}

void no_record(const QuarantineBoard& board) {
    unlink((board.quarantine() + "/" + held_id + ".record").c_str());
}

void record_of_another_form(const QuarantineBoard& board) {
    kro_test::write_file(board.quarantine() + "/" + held_id + ".record", "file: x\n");
}

// Writes over the record beside held_id with one whose file field names other.zip. The name, place
// and size (25 - 1 = 24, without the terminator) are right, so the foreign id is what the release
// has to notice.
void record_of_another_upload(const QuarantineBoard& board) {
    board.hold(
        held_id, held_bytes,
        board.record_for("20261224-164921-n001-other.zip", "game.zip", sizeof held_bytes - 1));
}

// Joined to dloads/sysop, this name would lead two levels up to wwiv.ini in the board's root.
void record_naming_a_path(const QuarantineBoard& board) {
    board.hold(held_id, held_bytes, board.record_for(held_id, "../../wwiv.ini", 9));
}

// hold() looks at the file field to decide whether to write a record, so this one is still
// written, with an empty place.
void record_without_its_place(const QuarantineBoard& board) {
    protocol::QuarantineRecord record = board.record_for(held_id, "game.zip", 9);
    record.from.clear();
    board.hold(held_id, held_bytes, record);
}

// The record still names the directory, so the release has to find out for itself that it is gone.
void directory_gone(const QuarantineBoard& board) {
    kro_test::remove_tree(board.uploads());
}

// The id made of a path leads back to the very upload that is held, and the id of a record names a
// file that exists. Both must therefore be refused for their form, not because nothing is found.
// The last id has a proper form but is not held, and gets a different message.
INSTANTIATE_TEST_SUITE_P(
    Cases, Release,
    ::testing::Values(
        ReleaseCase{"into_its_directory", nothing, held_id, true, "//UPLOAD"},
        ReleaseCase{"over_a_file_of_that_name", file_under_the_name, held_id, false,
                    "is there already"},
        ReleaseCase{"over_a_dangling_link", link_under_the_name, held_id, false,
                    "is there already"},
        ReleaseCase{"over_a_directory", directory_under_the_name, held_id, false,
                    "is there already"},
        ReleaseCase{"without_a_record", no_record, held_id, false, "no record"},
        ReleaseCase{"with_a_record_of_another_form", record_of_another_form, held_id, false,
                    "record of another form"},
        ReleaseCase{"with_another_uploads_record", record_of_another_upload, held_id, false,
                    "record of another form"},
        ReleaseCase{"to_a_name_that_is_a_path", record_naming_a_path, held_id, false,
                    "names no directory and file"},
        ReleaseCase{"to_a_place_not_known", record_without_its_place, held_id, false,
                    "names no directory and file"},
        ReleaseCase{"to_a_directory_that_is_gone", directory_gone, held_id, false, "is not there"},
        ReleaseCase{"an_id_that_is_a_path", nothing, "../quarantine/20261224-164921-n001-game.zip",
                    false, "is no upload's name"},
        ReleaseCase{"an_id_that_is_a_record", nothing, "20261224-164921-n001-game.zip.record",
                    false, "is no upload's name"},
        ReleaseCase{"a_hidden_copy_being_made", nothing, ".held-n001-123", false,
                    "is no upload's name"},
        ReleaseCase{"an_id_not_held", nothing, "20261224-164921-n001-other.zip", false,
                    "no upload"}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.label; });

// Covers the release that a rename cannot do, since rename() does not work across file systems.
// The shared suite name does not clash: the cases above run as Cases/Release.
TEST(Release, ToAnotherFileSystemCopiesItWholeWithItsMode) {
    QuarantineBoard board;
    kro_test::TempDir elsewhere("kro-release");
    // Only where the test's own temporary directory and /dev/shm are two
    // file systems does the upload have to be copied.
    const std::string other = "/dev/shm/kro-release-" + std::to_string(getpid());
    struct stat a {};
    struct stat b {};
    // The order matters: the device numbers are compared only once both stat() calls have filled
    // their structures. The test is skipped where both directories are on one device.
    if (mkdir(other.c_str(), 0700) != 0 || stat(other.c_str(), &a) != 0 ||
        stat(board.quarantine().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        rmdir(other.c_str());
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    protocol::QuarantineRecord record = board.record_for(held_id, "game.zip", 5);
    record.from = other;
    board.hold(held_id, "bytes", record);
    const CommandRun run =
        run_command(release_held, board.quarantine(), board.home(), std::string(held_id));
    EXPECT_EQ(run.result, 0) << run.err;
    EXPECT_EQ(read_file(other + "/game.zip"), "bytes");
    struct stat released {};
    ASSERT_EQ(stat((other + "/game.zip").c_str(), &released), 0);
    // 0600 is the mode hold() gives the upload in quarantine, so the copy has to carry it over.
    EXPECT_EQ(released.st_mode & 0777, 0600U);
    // The upload is the sole entry, so no partial copy is left under another name.
    EXPECT_EQ(kro_test::entries(other), std::vector<std::string>{"game.zip"});
    EXPECT_FALSE(file_exists(board.quarantine() + "/" + held_id));
    // This directory lies outside the board's own tree, so the test removes it itself.
    kro_test::remove_tree(other);
}

TEST(Delete, RemovesTheUploadAndItsRecordOnly) {
    QuarantineBoard board;
    board.hold(held_id, "game.zip", held_bytes);
    // A second upload with its record, to show that delete takes away the named pair and nothing
    // else.
    board.hold("20261224-170000-n002-other.zip", "other.zip", "other");
    const CommandRun run = run_command(delete_held, board.quarantine(), std::string(held_id));
    EXPECT_EQ(run.result, 0) << run.err;
    EXPECT_NE(run.out.find("Deleted 20261224-164921-n001-game.zip and its record."),
              std::string::npos)
        << run.out;
    EXPECT_EQ(kro_test::entries(board.quarantine()),
              (std::vector<std::string>{"20261224-170000-n002-other.zip",
                                        "20261224-170000-n002-other.zip.record"}));
}

// An id that delete must refuse; the label serves as the test's name here too.
struct RefusedDelete {
    const char* label;
    const char* id;
};

std::ostream& operator<<(std::ostream& out, const RefusedDelete& c) {
    return out << c.label;
}

class DeleteRefused : public ::testing::TestWithParam<RefusedDelete> {};

TEST_P(DeleteRefused, LeavesTheQuarantineAsItWas) {
    QuarantineBoard board;
    board.hold(held_id, "game.zip", held_bytes);
    // From kroscan/quarantine, ../../precious leads to this file. It has to exist, or that case
    // could be refused merely because nothing is there.
    kro_test::write_file(board.root() + "/precious", "the board's own");
    const std::vector<std::string> before = kro_test::entries(board.quarantine());
    const CommandRun run = run_command(delete_held, board.quarantine(), std::string(GetParam().id));
    EXPECT_EQ(run.result, 1);
    EXPECT_NE(run.err.find("kro-quarantine: "), std::string::npos);
    EXPECT_EQ(kro_test::entries(board.quarantine()), before);
    EXPECT_EQ(read_file(board.root() + "/precious"), "the board's own");
}

// Put after the quarantine's path, the empty id and the dot both mean the directory itself. The
// record's id names a file that does exist, yet a record cannot be deleted on its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteRefused,
    ::testing::Values(RefusedDelete{"a_path_outside", "../../precious"},
                      RefusedDelete{"the_directory_itself", "."}, RefusedDelete{"its_parent", ".."},
                      RefusedDelete{"empty", ""},
                      RefusedDelete{"a_record", "20261224-164921-n001-game.zip.record"},
                      RefusedDelete{"not_held", "20261224-164921-n001-gone.zip"}),
    [](const ::testing::TestParamInfo<RefusedDelete>& info) { return info.param.label; });

TEST(List, ShowsEachUploadWithWhenNodeCallerFileSizeAndWhy) {
    QuarantineBoard board;
    board.hold(held_id, "game.zip", held_bytes);
    // Differs from the first upload in node, caller and reason. Its size of 9 is not that of the 7
    // bytes held below, so the listing shows which of the two it takes.
    protocol::QuarantineRecord broken =
        board.record_for("20261224-170101-n002-bad.arj", "bad.arj", 9);
    broken.node = 2;
    broken.alias = "SECOND CALLER";
    broken.why = "test 1";
    broken.viruses.clear();
    board.hold("20261224-170101-n002-bad.arj", "damaged", broken);
    const CommandRun run = run_command(list_held, board.quarantine());
    EXPECT_EQ(run.result, 0) << run.err;
    EXPECT_NE(run.out.find("holds 2 uploads:"), std::string::npos) << run.out;
    // Each column is as wide as its longest entry plus two spaces: the longest id has 29
    // characters, so WHEN starts after 31. Changing an id or alias above shifts this text.
    EXPECT_NE(run.out.find("ID                             WHEN                       NODE  "
                           "CALLER         FILE      BYTES  WHY\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("20261224-164921-n001-game.zip  2026-12-24 16:49:21 +0000  1     "
                           "KRO CALLER     game.zip  24     virus scan 1: Win.Test.EICAR_HDB-1\n"),
              std::string::npos)
        << run.out;
    // BYTES is the record's 9, not the 7 bytes in the file, and WHEN is the record's time, not the
    // 17:01:01 in the id. With no virus named, the reason stands without a colon.
    EXPECT_NE(run.out.find("20261224-170101-n002-bad.arj   2026-12-24 16:49:21 +0000  2     "
                           "SECOND CALLER  bad.arj   9      test 1\n"),
              std::string::npos)
        << run.out;
}

TEST(List, ShowsAControlSequenceInAnAliasAsItsEscapesNeverAsItIs) {
    QuarantineBoard board;
    protocol::QuarantineRecord record = board.record_for(held_id, "game.zip", 1);
    // ESC, BEL and a line feed must come through the written record and be shown as \x1B, \x07 and
    // \x0A. Shown raw, the line feed would break the row in two and ESC would reach the sysop's
    // terminal.
    record.alias = "EVIL\x1b]0;owned\x07\nCALLER";
    board.hold(held_id, "x", record);
    const CommandRun list = run_command(list_held, board.quarantine());
    EXPECT_NE(list.out.find("EVIL\\x1B]0;owned\\x07\\x0ACALLER"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
    const CommandRun show = run_command(show_held, board.quarantine(), std::string(held_id));
    EXPECT_NE(show.out.find("EVIL\\x1B]0;owned\\x07\\x0ACALLER (#2)"), std::string::npos)
        << show.out;
    EXPECT_EQ(show.out.find('\x1b'), std::string::npos);
}

TEST(List, ShowsAnUploadWithoutARecordAndARecordWithoutItsUpload) {
    QuarantineBoard board;
    // A default record has an empty file field, which makes hold() write the upload alone.
    board.hold("20261224-120000-n001-old.zip", "by hand", protocol::QuarantineRecord{});
    // Written directly, because hold() cannot put down a record without an upload.
    kro_test::write_file(board.quarantine() + "/20261224-130000-n001-gone.zip.record",
                         protocol::write_quarantine_record(
                             board.record_for("20261224-130000-n001-gone.zip", "gone.zip", 3)));
    kro_test::write_file(board.quarantine() + "/.held-n001-999", "a copy being made");
    const CommandRun run = run_command(list_held, board.quarantine());
    EXPECT_EQ(run.result, 0);
    // The count takes in neither the lone record nor the hidden file.
    EXPECT_NE(run.out.find("holds 1 upload:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("20261224-120000-n001-old.zip  "), std::string::npos) << run.out;
    // Without a record the size comes from the file itself, 7 for "by hand", and the node, caller
    // and file name are question marks.
    EXPECT_NE(run.out.find("?     ?       ?     7      (no record)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("A record without its upload: 20261224-130000-n001-gone.zip.record"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find(".held-"), std::string::npos);
}

TEST(List, AnEmptyQuarantineSaysSo) {
    QuarantineBoard board;
    const CommandRun run = run_command(list_held, board.quarantine());
    EXPECT_EQ(run.result, 0);
    // Compared whole, so not even the table's heading may appear.
    EXPECT_EQ(run.out, "The quarantine " + board.quarantine() + " holds nothing.\n");
}

TEST(Show, GivesEveryFieldOfTheRecord) {
    QuarantineBoard board;
    board.hold(held_id, "game.zip", held_bytes);
    const CommandRun run = run_command(show_held, board.quarantine(), std::string(held_id));
    EXPECT_EQ(run.result, 0) << run.err;
    // Each text runs to the line feed, so nothing may follow the value. Unlike the listing, the
    // reason and the virus have lines of their own.
    for (const char* line :
         {"  caller               KRO CALLER (#2)\n", "  file                 game.zip\n",
          "  bytes uploaded       24\n", "  why                  virus scan 1\n",
          "  virus                Win.Test.EICAR_HDB-1\n", "  node                 1\n",
          "  file area            Sysop\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
    EXPECT_NE(run.out.find("  from                 " + board.uploads() + "\n"), std::string::npos);
}

} // namespace
} // namespace quarantine_test
