// New files: a name that is taken is never written, replaced or followed;
// a write that fails leaves nothing; the mode is exact when asked; a move
// takes a free name only.

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/write_new.h"
#include "tests/platform/posix/posix_fixture.h"

namespace {

using kro_test::file_exists;
using kro_test::make_directory;
using kro_test::read_file;
using kro_test::write_file;
using posix_test::FileSizeLimit;
using posix_test::PosixDir;

// Creates files and directories and moves files under names that are free or taken, and reads the
// outcome back from the file system rather than trusting the return value alone. One parameterized
// body runs over four kinds of object that can already hold the target name and expects -1 with
// EEXIST from both the write and the move. The plain fixture covers free names, a write cut short,
// permissions and unique names. The umask and the file size limit are changed only around the
// calls that need them.
enum class Taken { file, link_to_file, dangling_link, directory };

struct TakenCase {
    const char* name;
    Taken taken;
};

std::ostream& operator<<(std::ostream& out, const TakenCase& c) {
    return out << c.name;
}

class WriteNewTaken : public PosixDir, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(WriteNewTaken, LeavesWhatIsThereAlone) {
    make_directory(at("outside"));
    write_file(at("outside/KEEP.TXT"), "kept");
    // Both links point into outside, so a call that followed one would leave a trace there:
    // changed text in KEEP.TXT, or a new MADE.TXT.
    switch (GetParam().taken) {
    case Taken::file:
        write_file(at("NAME"), "there before");
        break;
    case Taken::link_to_file:
        ASSERT_EQ(::symlink(at("outside/KEEP.TXT").c_str(), at("NAME").c_str()), 0);
        break;
    case Taken::dangling_link:
        // MADE.TXT does not exist, so a check that follows links would take NAME for free although
        // its directory entry is there.
        ASSERT_EQ(::symlink(at("outside/MADE.TXT").c_str(), at("NAME").c_str()), 0);
        break;
    case Taken::directory:
        make_directory(at("NAME"));
        break;
    }

    // Cleared first, so that EEXIST can only come from the call under test.
    errno = 0;
    EXPECT_EQ(posix::write_new_file(at("NAME"), "new bytes", 0644, posix::new_file_sync), -1);
    EXPECT_EQ(errno, EEXIST);
    // Nor does a file moved to the name replace what is there.
    write_file(at("FROM"), "moved bytes");
    errno = 0;
    EXPECT_EQ(posix::move_new(at("FROM"), at("NAME")), -1);
    EXPECT_EQ(errno, EEXIST);
    // A refused move must leave its source whole, or the bytes would be lost under both names.
    EXPECT_EQ(read_file(at("FROM")), "moved bytes");

    EXPECT_EQ(read_file(at("outside/KEEP.TXT")), "kept");
    EXPECT_FALSE(file_exists(at("outside/MADE.TXT")));
    // The other kinds have no text of their own at NAME; for the link to a file, KEEP.TXT was
    // compared above.
    if (GetParam().taken == Taken::file) {
        EXPECT_EQ(read_file(at("NAME")), "there before");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteNewTaken,
                         ::testing::Values(TakenCase{"file", Taken::file},
                                           TakenCase{"link_to_file", Taken::link_to_file},
                                           TakenCase{"dangling_link", Taken::dangling_link},
                                           TakenCase{"directory", Taken::directory}),
                         [](const ::testing::TestParamInfo<TakenCase>& info) {
                             return std::string(info.param.name);
                         });

class WriteNew : public PosixDir {};

TEST_F(WriteNew, AMoveToAFreeNameTakesTheFileAlong) {
    make_directory(at("target"));
    write_file(at("FROM"), "moved bytes");
    struct stat before {};
    ASSERT_EQ(::stat(at("FROM").c_str(), &before), 0);

    ASSERT_EQ(posix::move_new(at("FROM"), at("target/TO")), 0);

    struct stat after {};
    ASSERT_EQ(::stat(at("target/TO").c_str(), &after), 0);
    // The same inode number shows a rename or relink, not a copy.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // A move made of link and unlink would leave 2 here if the old name stayed.
    EXPECT_EQ(after.st_nlink, 1U);
    EXPECT_EQ(read_file(at("target/TO")), "moved bytes");
    EXPECT_FALSE(file_exists(at("FROM")));
}

TEST_F(WriteNew, WritesEveryByteOfAFreeName) {
    const std::string bytes(200 * 1024, 'k');
    ASSERT_EQ(posix::write_new_file(at("NEW.BIN"), bytes, 0600), 0);
    // Compared inside EXPECT_TRUE, so a failure does not print two strings of 204800 bytes.
    EXPECT_TRUE(read_file(at("NEW.BIN")) == bytes);
}

TEST_F(WriteNew, AWriteCutShortLeavesNothing) {
    {
        // The 1000 bytes exceed the limit of 100, so the write can fail after the file was made
        // and partly filled. The inner block ends the limit before the file is looked for.
        FileSizeLimit limit(100);
        errno = 0;
        EXPECT_EQ(posix::write_new_file(at("CUT.BIN"), std::string(1000, 'x'), 0600), -1);
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_FALSE(file_exists(at("CUT.BIN")));
}

TEST_F(WriteNew, TheModeIsExactOnlyWhenAsked) {
    // The umask belongs to the whole process. Both results are kept and asserted only after it is
    // restored, since a failing ASSERT returns at once and would leave 077 to later tests.
    const mode_t before = ::umask(077);
    const int plain = posix::write_new_file(at("PLAIN"), "x", 0644);
    const int exact = posix::write_new_file(at("EXACT"), "x", 0644, posix::new_file_exact_mode);
    ::umask(before);
    ASSERT_EQ(plain, 0);
    ASSERT_EQ(exact, 0);
    struct stat info {};
    ASSERT_EQ(::stat(at("PLAIN").c_str(), &info), 0);
    // 0644 without the bits of 077 is 0600; the exact file below keeps 0644 under the same mask.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(at("EXACT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(WriteNew, UniqueNamesKeepTheirEndsAndNeverMeet) {
    std::string first;
    std::string second;
    const int a = posix::create_unique(at("list-"), ".zip", first);
    const int b = posix::create_unique(at("list-"), ".zip", second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ::close(a);
    ::close(b);
    EXPECT_NE(first, second);
    for (const std::string& made : {first, second}) {
        EXPECT_EQ(made.rfind(at("list-"), 0), 0u) << made;
        EXPECT_EQ(made.substr(made.size() - 4), ".zip") << made;
        // Six characters stand between the given start and the four of ".zip".
        EXPECT_EQ(made.size(), at("list-").size() + 6 + 4) << made;
    }
}

TEST_F(WriteNew, UniqueDirectoriesAreTheOwnersAloneAndNeverMeet) {
    std::string first;
    std::string second;
    ASSERT_EQ(posix::create_unique_directory(at(".stage-"), first), 0);
    ASSERT_EQ(posix::create_unique_directory(at(".stage-"), second), 0);
    EXPECT_NE(first, second);
    for (const std::string& made : {first, second}) {
        struct stat info {};
        // lstat does not follow links, so S_ISDIR holds only for a real directory.
        ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
        EXPECT_EQ(made.size(), at(".stage-").size() + 6) << made;
    }
}

} // namespace
