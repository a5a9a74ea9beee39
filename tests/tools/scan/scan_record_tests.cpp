// The record of files SCAN judged clean in this upload, and the hash that
// proves a file still holds the bytes that were judged.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tools/extract/uncertified_note.h"
#include "tools/scan/scan_record.h"
#include "tools/scan/sha256.h"

namespace {

struct HashCase {
    const char* name;
    std::string bytes;
    const char* digest;
};

class Sha256Vectors : public ::testing::TestWithParam<HashCase> {};

TEST_P(Sha256Vectors, MatchTheStandardDigests) {
    const HashCase& row = GetParam();
    tools::Sha256 whole;
    whole.add(row.bytes.data(), row.bytes.size());
    EXPECT_EQ(tools::hex_digest(whole.finish()), row.digest);
    // Fed in uneven pieces, across block edges, the digest is the same.
    tools::Sha256 pieces;
    size_t at = 0;
    for (size_t step = 1; at < row.bytes.size(); step = step * 3 % 97 + 1) {
        size_t take = std::min(step, row.bytes.size() - at);
        pieces.add(row.bytes.data() + at, take);
        at += take;
    }
    EXPECT_EQ(tools::hex_digest(pieces.finish()), row.digest);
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

TEST_F(Records, AFileRecordedCleanIsKnownByEveryField) {
    kro_test::write_file(dir_ / "A.EXE", "the same bytes\n");
    tools::FileIdentity identity;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", identity), 0);
    {
        tools::CleanRecords records(work());
        EXPECT_FALSE(records.holds(identity));
        ASSERT_EQ(records.add(identity), 0);
        EXPECT_TRUE(records.holds(identity));
    }
    // A later SCAN reads what an earlier one kept.
    tools::CleanRecords later(work());
    EXPECT_TRUE(later.holds(identity));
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
    EXPECT_FALSE(changed([](tools::FileIdentity& i) { i.digest[31] ^= 1; }));
}

TEST_F(Records, TheSameBytesWrittenAgainUnderTheSameTimeAreKnownOnlyByTheirHash) {
    kro_test::write_file(dir_ / "A.EXE", "first bytes\n");
    tools::FileIdentity first;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", first), 0);
    // Rewritten in place, same size, its time set back.
    kro_test::write_file(dir_ / "A.EXE", "other bytes\n");
    struct timespec times[2] = {first.before.st_atim, first.before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "A.EXE").c_str(), times, 0), 0);
    tools::FileIdentity second;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", second), 0);
    EXPECT_EQ(second.inode, first.inode);
    EXPECT_EQ(second.mtime_ns, first.mtime_ns);
    EXPECT_NE(second.digest, first.digest);
    // The time it changed is not the one it was hashed at.
    EXPECT_FALSE(tools::unchanged_since(dir_ / "A.EXE", first));
    EXPECT_TRUE(tools::unchanged_since(dir_ / "A.EXE", second));
}

TEST_F(Records, LinesThatAreNoRecordAreNoneAndARecordLinkIsNotRead) {
    kro_test::write_file(dir_ / "A.EXE", "bytes\n");
    tools::FileIdentity identity;
    ASSERT_EQ(tools::identify_file(dir_ / "A.EXE", identity), 0);
    std::string line = tools::record_line(identity);
    tools::FileIdentity parsed;
    ASSERT_TRUE(tools::parse_record_line(line.substr(0, line.size() - 1), parsed));
    EXPECT_FALSE(parsed < identity || identity < parsed);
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
