// The record of files SCAN judged clean in this upload: each by its
// identity, with the hash of the bytes that were judged.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tools/extract/uncertified_note.h"
#include "tools/scan/file_digest.h"
#include "tools/scan/scan_record.h"

namespace {

struct HashCase {
    const char* name;
    std::string bytes;
    const char* digest;
};

class Sha256Vectors : public ::testing::TestWithParam<HashCase> {
  protected:
    kro_test::TempDir dir_{"kro-records"};
};

// A file read a piece at a time (64 KiB each) hashes to the standard
// digest, from its start or from where it stands.
TEST_P(Sha256Vectors, MatchTheStandardDigests) {
    const HashCase& row = GetParam();
    kro_test::write_file(dir_ / "F", "skip" + row.bytes);
    const int fd = open((dir_ / "F").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
    tools::Sha256Digest digest{};
    uint64_t length = 0;
    EXPECT_EQ(tools::sha256_of_stream(fd, digest, length), 0);
    close(fd);
    EXPECT_EQ(tools::hex_digest(digest), row.digest);
    EXPECT_EQ(length, row.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sha256Vectors,
    ::testing::Values(
        HashCase{"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        HashCase{"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        HashCase{"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                 "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        HashCase{"fifty_five", std::string(55, 'a'),
                 "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        HashCase{"fifty_six", std::string(56, 'a'),
                 "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        HashCase{"one_block", std::string(64, 'a'),
                 "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        HashCase{"million", std::string(1000000, 'a'),
                 "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const ::testing::TestParamInfo<HashCase>& info) { return std::string(info.param.name); });

class Records : public ::testing::Test {
  protected:
    kro_test::TempDir dir_{"kro-records"};
    std::string work() const { return dir_.path(); }
};

TEST_F(Records, AFileRecordedCleanIsKnownByEveryFieldOfItsIdentity) {
    kro_test::write_file(dir_ / "A.EXE", "the same bytes\n");
    tools::FileIdentity identity;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", identity), 0);
    ASSERT_EQ(tools::hash_file(dir_ / "A.EXE", identity), 0);
    {
        tools::CleanRecords records(work());
        EXPECT_FALSE(records.holds(identity));
        ASSERT_EQ(records.add(identity), 0);
        EXPECT_TRUE(records.holds(identity));
    }
    // A later SCAN reads what an earlier one kept, with the hash of the
    // bytes judged, without reading the file again.
    tools::CleanRecords later(work());
    EXPECT_TRUE(later.holds(identity));
    EXPECT_NE(kro_test::read_file(tools::work_state_directory(work()) + "/clean-scans")
                  .find(" 7ff5e82712857794abc1c3c4ddb867d2724efd5df0e0d3bd34b3115b186c3227\n"),
              std::string::npos);
    auto changed = [&](auto change) {
        tools::FileIdentity other = identity;
        change(other);
        return later.holds(other);
    };
    EXPECT_FALSE(changed([](tools::FileIdentity& i) { ++i.device; }));
    EXPECT_FALSE(changed([](tools::FileIdentity& i) { ++i.inode; }));
    EXPECT_FALSE(changed([](tools::FileIdentity& i) { ++i.size; }));
    EXPECT_FALSE(changed([](tools::FileIdentity& i) { ++i.mtime_s; }));
    EXPECT_FALSE(changed([](tools::FileIdentity& i) { ++i.mtime_ns; }));
    EXPECT_FALSE(changed([](tools::FileIdentity& i) { ++i.ctime_s; }));
    EXPECT_FALSE(changed([](tools::FileIdentity& i) { ++i.ctime_ns; }));
}

// Bytes rewritten in place under the same size and modification time are
// another identity all the same: the change time moved, and no tool can
// set it back. Their hash differs too.
TEST_F(Records, TheSameBytesWrittenAgainUnderTheSameTimeAreAnotherIdentity) {
    kro_test::write_file(dir_ / "A.EXE", "first bytes\n");
    struct stat before {};
    ASSERT_EQ(stat((dir_ / "A.EXE").c_str(), &before), 0);
    tools::FileIdentity first;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", first), 0);
    ASSERT_EQ(tools::hash_file(dir_ / "A.EXE", first), 0);
    // A clock tick, so that the change time can be told apart.
    usleep(20 * 1000);
    kro_test::write_file(dir_ / "A.EXE", "other bytes\n");
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "A.EXE").c_str(), times, 0), 0);
    tools::FileIdentity second;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", second), 0);
    ASSERT_EQ(tools::hash_file(dir_ / "A.EXE", second), 0);
    EXPECT_EQ(second.inode, first.inode);
    EXPECT_EQ(second.mtime_ns, first.mtime_ns);
    EXPECT_FALSE(second.same_file(first));
    EXPECT_NE(second.digest, first.digest);
    EXPECT_FALSE(tools::unchanged_since(dir_ / "A.EXE", first));
    EXPECT_TRUE(tools::unchanged_since(dir_ / "A.EXE", second));
}

// A file that changed after it was identified is not hashed as that file.
TEST_F(Records, AFileThatChangedSinceItWasIdentifiedIsNotHashedAsIt) {
    kro_test::write_file(dir_ / "A.EXE", "first bytes\n");
    tools::FileIdentity identity;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", identity), 0);
    kro_test::append_file(dir_ / "A.EXE", "and more\n");
    EXPECT_NE(tools::hash_file(dir_ / "A.EXE", identity), 0);
    ASSERT_EQ(unlink((dir_ / "A.EXE").c_str()), 0);
    EXPECT_NE(tools::hash_file(dir_ / "A.EXE", identity), 0);
}

TEST_F(Records, LinesThatAreNoRecordAreNoneAndARecordLinkIsNotRead) {
    kro_test::write_file(dir_ / "A.EXE", "bytes\n");
    tools::FileIdentity identity;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", identity), 0);
    ASSERT_EQ(tools::hash_file(dir_ / "A.EXE", identity), 0);
    std::string line = tools::record_line(identity);
    tools::FileIdentity parsed;
    ASSERT_TRUE(tools::parse_record_line(line.substr(0, line.size() - 1), parsed));
    EXPECT_TRUE(parsed.same_file(identity));
    EXPECT_EQ(parsed.digest, identity.digest);
    for (const std::string& bad :
         {line.substr(0, line.size() - 2), line.substr(0, line.size() - 1) + "0",
          line.substr(0, 10), std::string("x") + line, std::string()}) {
        EXPECT_FALSE(tools::parse_record_line(bad, parsed)) << bad;
    }
    // A record cut short at its end is none.
    std::string state = tools::work_state_directory(work());
    kro_test::make_directory(state);
    const std::string header = tools::record_header();
    ASSERT_NE(header, "");
    kro_test::write_file(state + "/clean-scans", header + line);
    ASSERT_TRUE(tools::CleanRecords(work()).holds(identity));
    kro_test::write_file(state + "/clean-scans", header + line.substr(0, line.size() - 1));
    EXPECT_FALSE(tools::CleanRecords(work()).holds(identity));
    // A state directory that is a link is never read.
    kro_test::remove_tree(state);
    kro_test::make_directory(dir_ / "elsewhere");
    kro_test::write_file(dir_ / "elsewhere/clean-scans", header + line);
    ASSERT_EQ(symlink((dir_ / "elsewhere").c_str(), state.c_str()), 0);
    EXPECT_FALSE(tools::CleanRecords(work()).holds(identity));
    EXPECT_NE(tools::CleanRecords(work()).add(identity), 0);
}

// A record another run of the program left (its state directory kept by
// whatever means) is never taken: the signatures may have changed since.
TEST_F(Records, AnotherRunsRecordIsNotTakenAndGivesWayToThisRuns) {
    kro_test::write_file(dir_ / "A.EXE", "bytes\n");
    tools::FileIdentity identity;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", identity), 0);
    const std::string header = tools::record_header();
    ASSERT_EQ(header.rfind("run " + std::to_string(getppid()) + " ", 0), 0U) << header;
    std::string state = tools::work_state_directory(work());
    kro_test::make_directory(state);
    const std::string line = tools::record_line(identity);
    for (const std::string& other :
         {std::string("run 1 1\n"), std::string(), "run " + std::to_string(getppid()) + " 0\n"}) {
        kro_test::write_file(state + "/clean-scans", other + line);
        EXPECT_FALSE(tools::CleanRecords(work()).holds(identity)) << other;
    }
    // This run's first record replaces the other run's file.
    {
        tools::CleanRecords records(work());
        ASSERT_EQ(records.add(identity), 0);
    }
    EXPECT_EQ(kro_test::read_file(state + "/clean-scans"), header + line);
    EXPECT_TRUE(tools::CleanRecords(work()).holds(identity));
}

TEST_F(Records, OnlyRegularFilesAreIdentified) {
    tools::FileIdentity identity;
    kro_test::make_directory(dir_ / "D");
    EXPECT_NE(tools::identify_file(dir_ / "D", identity), 0);
    EXPECT_NE(tools::identify_file(dir_ / "NONE", identity), 0);
    kro_test::write_file(dir_ / "A", "a");
    ASSERT_EQ(symlink((dir_ / "A").c_str(), (dir_ / "L").c_str()), 0);
    EXPECT_NE(tools::identify_file(dir_ / "L", identity), 0);
    ASSERT_EQ(mkfifo((dir_ / "F").c_str(), 0600), 0);
    EXPECT_NE(tools::identify_file(dir_ / "F", identity), 0);
}

} // namespace
