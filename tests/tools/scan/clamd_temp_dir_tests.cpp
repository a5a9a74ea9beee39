// Where the upload's clamd unpacks: a directory of this user's own on the
// memory filesystem when it is plainly ours, else the state directory.

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tools/scan/clamd_temp_dir.h"

namespace {

// What stands at the root's own name before the call.
enum class Before { nothing, own_directory, open_directory, link_to_own, plain_file, no_root };

// One row of the table: what is prepared, and which directory must come back. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct TempDirCase {
    const char* name;
    Before before;
    bool memory_side; // the directory on the root is taken
};

// GoogleTest prints the parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const TempDirCase& c) {
    return out << c.name;
}

class ClamdTempDir : public ::testing::TestWithParam<TempDirCase> {};

TEST_P(ClamdTempDir, TakesOnlyADirectoryPlainlyOurs) {
    const TempDirCase& c = GetParam();
    kro_test::TempDir dir;
    const std::string root = dir / "shm";
    const std::string fallback = dir / "state";
    kro_test::make_directory(fallback);
    // With no_root the root path is never created, so nothing can be made below it and the
    // fallback must be returned.
    if (c.before != Before::no_root) {
        kro_test::make_directory(root);
    }
    // Has to match the name clamd_temp_dir builds for itself: for user 1000 it is kro-scan-1000
    // under the root.
    const std::string own = root + "/kro-scan-" + std::to_string(getuid());
    switch (c.before) {
    case Before::own_directory:
        ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
        break;
    case Before::open_directory:
        ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask (0777 under 022 gives 0755), so only chmod makes the
        // directory surely open to others.
        ASSERT_EQ(chmod(own.c_str(), 0777), 0);
        break;
    case Before::link_to_own:
        // The target is itself a private directory of this user, so the link alone is the ground
        // for refusal.
        ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0700), 0);
        ASSERT_EQ(symlink((dir / "elsewhere").c_str(), own.c_str()), 0);
        break;
    case Before::plain_file:
        kro_test::write_file(own, "x", 0600);
        break;
    case Before::nothing:
    case Before::no_root:
        break;
    }

    const std::string got = tools::clamd_temp_dir(root, fallback);

    EXPECT_EQ(got, c.memory_side ? own : fallback);
    if (c.memory_side) {
        struct stat info {};
        // lstat does not follow links, so a link at this name would fail the directory check.
        ASSERT_EQ(lstat(own.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // Refusing the directory must not tighten its mode either.
    if (c.before == Before::open_directory) {
        struct stat info {};
        ASSERT_EQ(lstat(own.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0777u) << "someone else's choice is left as it is";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, ClamdTempDir,
    ::testing::Values(TempDirCase{"made_when_missing", Before::nothing, true},
                      TempDirCase{"found_again", Before::own_directory, true},
                      TempDirCase{"open_to_others", Before::open_directory, false},
                      TempDirCase{"a_link", Before::link_to_own, false},
                      TempDirCase{"a_file", Before::plain_file, false},
                      TempDirCase{"no_memory_filesystem", Before::no_root, false}),
    [](const ::testing::TestParamInfo<TempDirCase>& info) { return std::string(info.param.name); });

} // namespace
