// The quarantine keeps every failed upload whole and never replaces one.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "event/quarantine.h"
#include "protocol/quarantine_record.h"
#include "tests/support/temp_dir.h"

namespace {

using kro_test::entries;
using kro_test::file_exists;
using kro_test::read_file;
using kro_test::TempDir;
using kro_test::write_file;

// The kept files, records left out.
std::vector<std::string> kept_files(const std::string& quarantine) {
    std::vector<std::string> kept;
    // Records sit in the same directory as the uploads, so they are told apart by name alone.
    for (const std::string& name : entries(quarantine)) {
        if (!protocol::is_record_name(name)) {
            kept.push_back(name);
        }
    }
    return kept;
}

TEST(Quarantine, TheSameNameTwiceKeepsBoth) {
    TempDir dir("kro-quarantine");
    const std::string q = dir / "quarantine";
    std::string first;
    std::string second;
    std::string problem;
    const QuarantineEntry entry{q, "001", "game.zip", {}};
    write_file(dir / "game.zip", "first upload");
    ASSERT_EQ(quarantine_file(dir / "game.zip", entry, first, problem), 0) << problem;
    // The first call moved game.zip away, so the same path can be written again with other bytes.
    write_file(dir / "game.zip", "second upload");
    ASSERT_EQ(quarantine_file(dir / "game.zip", entry, second, problem), 0) << problem;

    EXPECT_NE(first, second);
    EXPECT_EQ(read_file(first), "first upload");
    EXPECT_EQ(read_file(second), "second upload");
    EXPECT_FALSE(file_exists(dir / "game.zip"));
    EXPECT_EQ(kept_files(q).size(), 2u);
    // Two uploads and two records make four entries.
    EXPECT_EQ(entries(q).size(), 4u) << "each with its record";
    struct stat info {};
    ASSERT_EQ(stat(q.c_str(), &info), 0);
    // The mask drops the file type bits. The test never made this directory, so the mode is the
    // one quarantine_file gave it: open to its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Across file systems the upload is copied whole, then removed.
TEST(Quarantine, AnotherFileSystemGetsAWholeCopy) {
    TempDir dir("kro-quarantine");
    struct stat here {};
    struct stat shm {};
    // A rename cannot cross file systems, so the copy is exercised only if /dev/shm is a different
    // device from the temporary directory. Both stat calls must succeed before their device
    // numbers are compared.
    if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second file system to move across";
    }
    // The process id keeps runs at the same time from sharing a file in this common directory.
    const std::string upload = "/dev/shm/kro-quarantine-" + std::to_string(getpid()) + ".zip";
    const std::string bytes(300000, 'z');
    write_file(upload, bytes);
    std::string where;
    std::string problem;

    ASSERT_EQ(quarantine_file(upload, {dir / "quarantine", "001", "big.zip", {}}, where, problem),
              0)
        << problem;

    EXPECT_EQ(read_file(where), bytes);
    EXPECT_FALSE(file_exists(upload));
    // Comparing the whole listing also shows that no partial copy stays behind. The expected names
    // are the part of the path after the last slash.
    EXPECT_EQ(
        entries(dir / "quarantine"),
        (std::vector<std::string>{where.substr(where.rfind('/') + 1),
                                  protocol::record_name_for(where.substr(where.rfind('/') + 1))}));
    protocol::QuarantineRecord record;
    ASSERT_TRUE(
        protocol::read_quarantine_record(read_file(protocol::record_name_for(where)), record));
    EXPECT_EQ(record.size, bytes.size());
}

// What kro-quarantine lists and releases an upload by.
TEST(Quarantine, WritesTheRecordBesideTheKeptFile) {
    TempDir dir("kro-quarantine");
    // The node appears twice: the text "002" goes into the kept file's name, and the number 2
    // below goes into the record.
    QuarantineEntry entry{dir / "quarantine", "002", "game.zip", {}};
    entry.about.node = 2;
    entry.about.alias = "KRO CALLER";
    entry.about.user = 7;
    entry.about.from = dir / "uploads";
    entry.about.board = protocol::board_wwiv5;
    entry.about.why = "virus scan 1";
    entry.about.viruses = {"Kro.Test.EICAR.UNOFFICIAL"};
    write_file(dir / "game.zip", "an upload of 25 bytes ...");
    std::string where;
    std::string problem;
    ASSERT_EQ(quarantine_file(dir / "game.zip", entry, where, problem), 0) << problem;
    // A zero return is checked above on its own; the empty problem text is what shows that the
    // record was written too.
    EXPECT_EQ(problem, "") << "the record is written";
    protocol::QuarantineRecord record;
    // The ending is spelled out here instead of calling record_name_for, which pins the name on
    // disk.
    ASSERT_TRUE(protocol::read_quarantine_record(read_file(where + ".record"), record));
    EXPECT_EQ(record.file, where.substr(where.rfind('/') + 1));
    // The first 15 characters vary from run to run, so the comparison starts after them, at the
    // node and the upload's own name.
    EXPECT_EQ(record.file.substr(15), "-n002-game.zip");
    EXPECT_EQ(record.when.substr(0, 2), "20");
    EXPECT_EQ(record.node, 2);
    EXPECT_EQ(record.alias, "KRO CALLER");
    EXPECT_EQ(record.user, 7);
    EXPECT_EQ(record.name, "game.zip");
    // The text written above is exactly 25 bytes long.
    EXPECT_EQ(record.size, 25u);
    EXPECT_EQ(record.from, dir / "uploads");
    // Compared with the literal text, so a changed constant would fail here.
    EXPECT_EQ(record.board, "wwiv5");
    EXPECT_EQ(record.why, "virus scan 1");
    EXPECT_EQ(record.viruses, std::vector<std::string>{"Kro.Test.EICAR.UNOFFICIAL"});
}

// No kept file's name is ever one a record could have, nor one whose
// record's name a file left behind holds.
TEST(Quarantine, NamesThatRecordsCouldHaveArePassedOver) {
    TempDir dir("kro-quarantine");
    const std::string q = dir / "quarantine";
    write_file(dir / "a.record", "an upload with a record's ending");
    std::string where;
    std::string problem;
    ASSERT_EQ(quarantine_file(dir / "a.record", {q, "001", "a.record", {}}, where, problem), 0);
    // Kept as it came, the name would end in .record and pass for a record, so -1 is added. The
    // ending compared is 16 characters: 6 for "-n001-", 8 for "a.record" and 2 for "-1".
    EXPECT_EQ(where.substr(where.size() - 16), "-n001-a.record-1") << where;
    EXPECT_FALSE(protocol::is_record_name(where.substr(where.rfind('/') + 1)));

    // A record whose upload the sysop removed by hand keeps its name taken.
    const std::string stale = where.substr(0, where.size() - 10) + "b.zip.record";
    // The stale name is built from the first kept path: dropping the 10 characters of "a.record-1"
    // leaves the varying part and "-n001-", and b.zip.record follows. It has to be worked out
    // before the next call overwrites where.
    write_file(stale, "left");
    write_file(dir / "b.zip", "next upload");
    ASSERT_EQ(quarantine_file(dir / "b.zip", {q, "001", "b.zip", {}}, where, problem), 0);
    EXPECT_NE(where + ".record", stale);
    // The old record must keep its bytes, as it may be all that is left about an earlier upload.
    EXPECT_EQ(read_file(stale), "left");
    EXPECT_EQ(read_file(where), "next upload");
}

} // namespace
