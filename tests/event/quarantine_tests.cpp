// The quarantine keeps every failed upload whole and never replaces one.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "event/quarantine.h"
#include "tests/support/temp_dir.h"

namespace {

using kro_test::entries;
using kro_test::file_exists;
using kro_test::read_file;
using kro_test::TempDir;
using kro_test::write_file;

TEST(Quarantine, TheSameNameTwiceKeepsBoth) {
    TempDir dir("kro-quarantine");
    const std::string q = dir / "quarantine";
    std::string first;
    std::string second;
    std::string problem;
    const QuarantineEntry entry{q, "001", "game.zip"};
    write_file(dir / "game.zip", "first upload");
    ASSERT_EQ(quarantine_file(dir / "game.zip", entry, first, problem), 0) << problem;
    write_file(dir / "game.zip", "second upload");
    ASSERT_EQ(quarantine_file(dir / "game.zip", entry, second, problem), 0) << problem;

    EXPECT_NE(first, second);
    EXPECT_EQ(read_file(first), "first upload");
    EXPECT_EQ(read_file(second), "second upload");
    EXPECT_FALSE(file_exists(dir / "game.zip"));
    EXPECT_EQ(entries(q).size(), 2u);
    struct stat info {};
    ASSERT_EQ(stat(q.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Across file systems the upload is copied whole, then removed.
TEST(Quarantine, AnotherFileSystemGetsAWholeCopy) {
    TempDir dir("kro-quarantine");
    struct stat here {};
    struct stat shm {};
    if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second file system to move across";
    }
    const std::string upload = "/dev/shm/kro-quarantine-" + std::to_string(getpid()) + ".zip";
    const std::string bytes(300000, 'z');
    write_file(upload, bytes);
    std::string where;
    std::string problem;

    ASSERT_EQ(quarantine_file(upload, {dir / "quarantine", "001", "big.zip"}, where, problem), 0)
        << problem;

    EXPECT_EQ(read_file(where), bytes);
    EXPECT_FALSE(file_exists(upload));
    EXPECT_EQ(entries(dir / "quarantine").size(), 1u);
}

} // namespace
