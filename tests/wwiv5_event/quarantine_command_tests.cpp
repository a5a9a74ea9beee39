// From an infected upload to the sysop's hand: the WWIV 5 event keeps it
// with a record naming the caller and the virus, and kro-quarantine lists
// it, puts it back where it came from and deletes another.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/quarantine_record.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_virus.h"
#include "tests/support/upload_samples.h"
#include "tests/support/wwiv_standin.h"

namespace wwiv5_test {
namespace {

using kro_test::damaged_zip;
using kro_test::read_file;
using kro_test::zip_of;

// The board's root always goes first and the command's words follow. With no words the program
// gets the root alone, which the last check of this file uses.
kro_test::RunResult kro_quarantine(const StandInBoard& board,
                                   const std::vector<std::string>& words) {
    std::vector<std::string> arguments = {board.root()};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return kro_test::run_built("kro-quarantine", arguments);
}

// "/q/game.zip" gives "game.zip". Without a slash rfind returns npos, and adding 1 wraps it to 0,
// so the whole string comes back.
std::string name_of(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

TEST(WwivQuarantineRecord, NamesTheCallerAndTheVirus) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    // The virus lies two archives deep, EICAR.COM inside LEVEL2.ZIP inside the upload, so the
    // record can name it only if the scan opened both.
    const std::string infected = zip_of("LEVEL2.ZIP", zip_of("EICAR.COM", kro_test::eicar()));

    const EventRun event = board.upload("game.zip", infected);

    ASSERT_FALSE(event.accepted);
    const std::vector<std::string> copies = board.quarantined_copies("game.zip");
    // This has to stop the test on failure, since copies[0] is read from here on.
    ASSERT_EQ(copies.size(), 1U);
    protocol::QuarantineRecord record;
    ASSERT_TRUE(protocol::read_quarantine_record(read_file(copies[0] + ".record"), record));
    // The record keeps two names: file is the copy's name within the quarantine, while name,
    // checked below, is what the caller uploaded.
    EXPECT_EQ(record.file, name_of(copies[0]));
    EXPECT_EQ(record.alias, "KRO CALLER");
    EXPECT_EQ(record.user, 2);
    EXPECT_EQ(record.node, 1);
    EXPECT_EQ(record.name, "game.zip");
    // The size is that of the outer archive as uploaded, not of the virus within it.
    EXPECT_EQ(record.size, infected.size());
    EXPECT_EQ(record.from, board.upload_dir());
    EXPECT_EQ(record.board, "wwiv5");
    EXPECT_EQ(record.why.rfind("virus scan 1", 0), 0U) << record.why;
    EXPECT_EQ(record.viruses, std::vector<std::string>{"Kro.Test.EICAR.UNOFFICIAL"});
}

// A text file, which KRO-SCAN only skips, is scanned by the event's own
// SCAN: its finding reaches the record the same way.
TEST(WwivQuarantineRecord, NamesTheVirusTheEventsOwnScanFound) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;

    const EventRun event = board.upload("virus.txt", kro_test::eicar());

    ASSERT_FALSE(event.accepted);
    const std::vector<std::string> copies = board.quarantined_copies("virus.txt");
    ASSERT_EQ(copies.size(), 1U);
    protocol::QuarantineRecord record;
    ASSERT_TRUE(protocol::read_quarantine_record(read_file(copies[0] + ".record"), record));
    // The whole reason is compared here, not just its start, so added detail would fail the test.
    EXPECT_EQ(record.why, "virus found by SCAN");
    EXPECT_EQ(record.viruses, std::vector<std::string>{"Kro.Test.EICAR.UNOFFICIAL"});
}

// The steps build on each other: two uploads are kept, one is released and the other deleted, so
// the quarantine ends empty only if both commands took their upload away.
TEST(WwivQuarantineCommand, ListsReleasesAndDeletesWhatTheEventKept) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const std::string infected = zip_of("EICAR.COM", kro_test::eicar());
    const std::string broken = damaged_zip();
    ASSERT_FALSE(board.upload("game.zip", infected).accepted);
    ASSERT_FALSE(board.upload("broken.zip", broken).accepted);
    // at(0) throws when no copy was kept, which fails the test instead of reading past the end of
    // an empty vector.
    const std::string game = name_of(board.quarantined_copies("game.zip").at(0));
    const std::string damaged = name_of(board.quarantined_copies("broken.zip").at(0));

    const kro_test::RunResult list = kro_quarantine(board, {"list"});
    EXPECT_EQ(list.exit_status, 0) << list.err;
    // Each upload has a record beside it, yet the count must be 2: it counts uploads, not files.
    EXPECT_NE(list.out.find("holds 2 uploads:"), std::string::npos) << list.out;
    // The strings are wrapped because a braced list in a range for needs elements of one type.
    // Each part is searched for on its own, so their order in the listing is not checked.
    for (const std::string& part :
         {game, damaged, std::string("KRO CALLER"), std::string("game.zip"),
          std::string("virus scan 1"), std::string(": Kro.Test.EICAR.UNOFFICIAL\n"),
          std::string("test 2"), std::to_string(infected.size())}) {
        EXPECT_NE(list.out.find(part), std::string::npos) << part << "\n" << list.out;
    }

    const kro_test::RunResult release = kro_quarantine(board, {"release", game});
    EXPECT_EQ(release.exit_status, 0) << release.err;
    // The release restores the caller's name, although the command was given the quarantine's name
    // for it.
    EXPECT_EQ(read_file(board.upload_dir() + "/game.zip"), infected);
    EXPECT_NE(release.out.find("//UPLOAD"), std::string::npos) << release.out;

    const kro_test::RunResult gone = kro_quarantine(board, {"delete", damaged});
    EXPECT_EQ(gone.exit_status, 0) << gone.err;
    // No entry at all may remain, so the records must have gone along with their uploads.
    EXPECT_TRUE(kro_test::entries(board.quarantine()).empty());
    EXPECT_EQ(kro_quarantine(board, {}).out,
              "The quarantine " + board.quarantine() + " holds nothing.\n");
}

} // namespace
} // namespace wwiv5_test
