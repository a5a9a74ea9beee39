// Replacing a file by rename of a temporary beside it: the new contents
// only once written and checked, the old file untouched and no temporary
// left whenever a step fails.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/replace_file.h"
#include "tests/platform/posix/posix_fixture.h"

namespace {

using kro_test::file_exists;
using kro_test::make_directory;
using kro_test::read_file;
using kro_test::write_file;
using posix_test::FileSizeLimit;
using posix_test::PosixDir;

// A FILE.ZIP with known old contents is replaced through replace_file or replace_file_from, and
// the tests then look at its contents and at the names left around it. The failing ways are plain
// functions held in FailureCase values, and one parameterized test runs them all. It expects -1,
// the case's errno if it names one, and a directory with the same names as before. So a function
// that adds a file must remove it again, and one that makes further calls must put errno back.
constexpr const char* old_text = "the old contents";

class ReplaceFile : public PosixDir {
  protected:
    // The mode differs from the 0604 asked for in the first test, so a mode carried over from the
    // old file would show there.
    void SetUp() override { write_file(at("FILE.ZIP"), old_text, 0640); }
};

TEST_F(ReplaceFile, PutsTheCheckedBytesInPlaceWhileAnOpenReaderKeepsTheOld) {
    // Opened before the replacement: the rename gives the name to a new file, while this
    // descriptor stays with the old one.
    const int reader = ::open(at("FILE.ZIP").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string checked;
    std::string seen;
    posix::Sibling how;
    how.suffix = ".zip";
    how.mode = 0604;
    ASSERT_EQ(posix::replace_file(at("FILE.ZIP"), "new", how,
                                  [&](const std::string& temporary) {
                                      checked = temporary;
                                      // Read inside the check, as the temporary's name is gone
                                      // once the rename is done.
                                      seen = read_file(temporary);
                                      return true;
                                  }),
              0);
    // The check saw the new bytes under a fresh name that keeps the kind.
    EXPECT_EQ(seen, "new");
    // Found at position 0 means the path starts so: the temporary lies in the same directory as
    // the file, where a rename can put it in place.
    EXPECT_EQ(checked.rfind(at("FILE.ZIP.kro-"), 0), 0u) << checked;
    EXPECT_EQ(checked.substr(checked.size() - 4), ".zip") << checked;

    EXPECT_EQ(read_file(at("FILE.ZIP")), "new");
    struct stat info {};
    ASSERT_EQ(::stat(at("FILE.ZIP").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    // Nothing but the file itself, so the temporary was renamed and not copied and left.
    EXPECT_EQ(names_in(), std::vector<std::string>{"FILE.ZIP"});
    char buffer[64] = {};
    // One byte of the zeroed buffer is never filled, which ends the text for the comparison below.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer - 1), static_cast<ssize_t>(strlen(old_text)));
    EXPECT_STREQ(buffer, old_text);
    ::close(reader);
}

// What an earlier run left under a fixed name goes first, even a link to
// a file elsewhere: nothing is written through it.
TEST_F(ReplaceFile, AFixedNameLeftBeforeIsTakenAfreshNeverFollowed) {
    make_directory(at("outside"));
    write_file(at("outside/KEEP.TXT"), "kept");
    ASSERT_EQ(::symlink(at("outside/KEEP.TXT").c_str(), at("FILE.ZIP.new").c_str()), 0);
    posix::Sibling how;
    how.fixed_path = at("FILE.ZIP.new");
    ASSERT_EQ(posix::replace_file(at("FILE.ZIP"), "new", how), 0);
    EXPECT_EQ(read_file(at("FILE.ZIP")), "new");
    // Would read "new" if the temporary had been opened through the link.
    EXPECT_EQ(read_file(at("outside/KEEP.TXT")), "kept");
    EXPECT_FALSE(file_exists(at("FILE.ZIP.new")));
}

TEST_F(ReplaceFile, CopiesFromADescriptorPieceByPiece) {
    // Three full pieces and eleven bytes, so the last piece is a short one.
    std::string bytes(3 * posix::copy_piece_bytes + 11, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The quotient shifts a pattern that would repeat every 256 bytes: byte 512 is 1 where
        // byte 0 is 0.
        bytes[i] = static_cast<char>(i * 13 + i / 509);
    }
    write_file(at("SOURCE"), bytes);
    const int from = ::open(at("SOURCE").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(from, 0);
    posix::CopyFault fault = posix::CopyFault::read;
    EXPECT_EQ(posix::replace_file_from(at("FILE.ZIP"), from, posix::Sibling{}, &fault), 0);
    ::close(from);
    EXPECT_EQ(fault, posix::CopyFault::none);
    EXPECT_TRUE(read_file(at("FILE.ZIP")) == bytes);
}

// One way for each step to fail; after every one the file is as it was
// and nothing but it is left.
struct FailureCase {
    const char* name;
    // Takes the directory as an argument because the cases are built outside any fixture, before a
    // test has its directory.
    std::function<int(const std::string& dir)> replace;
    int expected_errno; // 0: whatever the failing call said
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

// The bytes are written in full here and only the check says no. The case leaves errno open with
// 0.
int refused_by_check(const std::string& dir) {
    return posix::replace_file(dir + "/FILE.ZIP", "new", posix::Sibling{},
                               [](const std::string&) { return false; });
}

int cut_short(const std::string& dir) {
    // The temporary can take 100 of the 1000 bytes. The limit lasts until the function returns.
    FileSizeLimit limit(100);
    return posix::replace_file(dir + "/FILE.ZIP", std::string(1000, 'n'), posix::Sibling{});
}

int cut_short_in_a_copy(const std::string& dir) {
    // Has to be written before the limit below, which it would exceed itself.
    write_file(dir + "/SOURCE", std::string(3 * posix::copy_piece_bytes, 's'));
    const int from = ::open((dir + "/SOURCE").c_str(), O_RDONLY | O_CLOEXEC);
    posix::CopyFault fault = posix::CopyFault::none;
    int result = 0;
    {
        // Exactly one piece fits, so the first write fills the temporary and the next has no room
        // for a single byte.
        FileSizeLimit limit(posix::copy_piece_bytes);
        result = posix::replace_file_from(dir + "/FILE.ZIP", from, posix::Sibling{}, &fault);
    }
    // Closing and removing the source may change errno, and the test reads it after this function
    // returns. The source must go because the test compares the directory's names.
    const int failure = errno;
    ::close(from);
    ::unlink((dir + "/SOURCE").c_str());
    EXPECT_EQ(fault, posix::CopyFault::write);
    errno = failure;
    return result;
}

int over_a_directory(const std::string& dir) {
    // The rename is the step that fails: a file cannot replace a directory.
    const int result = posix::replace_file(dir + "/SUB", "new", posix::Sibling{});
    EXPECT_EQ(result, -1);
    const int failure = errno;
    EXPECT_TRUE(file_exists(dir + "/SUB/INSIDE"));
    errno = failure;
    return result;
}

// SUB lies on the same file system, so a rename from there could work. The name is refused with
// EXDEV all the same, as it is not beside the file, and nothing is created under it.
int fixed_elsewhere(const std::string& dir) {
    posix::Sibling how;
    how.fixed_path = dir + "/SUB/FILE.NEW";
    const int result = posix::replace_file(dir + "/FILE.ZIP", "new", how);
    const int failure = errno;
    EXPECT_FALSE(file_exists(dir + "/SUB/FILE.NEW"));
    errno = failure;
    return result;
}

// What lies under a fixed name is removed first, which here would be the old file itself. The test
// expects EINVAL with that file intact.
int fixed_as_the_file_itself(const std::string& dir) {
    posix::Sibling how;
    how.fixed_path = dir + "/FILE.ZIP";
    return posix::replace_file(dir + "/FILE.ZIP", "new", how);
}

class ReplaceFileFailure : public ReplaceFile, public ::testing::WithParamInterface<FailureCase> {
  protected:
    void SetUp() override {
        // This override replaces the base's, so FILE.ZIP exists only through this call.
        ReplaceFile::SetUp();
        make_directory(at("SUB"));
        // Gives the directory contents that must survive the failed rename over it.
        write_file(at("SUB/INSIDE"), "inside");
    }
};

TEST_P(ReplaceFileFailure, LeavesTheFileAsItWasAndNoTemporary) {
    // Both lists are taken before the call, so a temporary left in either directory shows as a
    // difference.
    const std::vector<std::string> before = names_in();
    const std::vector<std::string> below = names_in("SUB");
    errno = 0;
    EXPECT_EQ(GetParam().replace(dir_.path()), -1);
    if (GetParam().expected_errno != 0) {
        EXPECT_EQ(errno, GetParam().expected_errno);
    }
    EXPECT_EQ(read_file(at("FILE.ZIP")), old_text);
    EXPECT_EQ(names_in(), before);
    EXPECT_EQ(names_in("SUB"), below);
}

std::string case_name(const ::testing::TestParamInfo<FailureCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReplaceFileFailure,
    ::testing::Values(FailureCase{"check_refuses", refused_by_check, 0},
                      FailureCase{"write_cut_short", cut_short, EFBIG},
                      FailureCase{"copy_cut_short", cut_short_in_a_copy, EFBIG},
                      FailureCase{"rename_over_a_directory", over_a_directory, EISDIR},
                      FailureCase{"fixed_name_elsewhere", fixed_elsewhere, EXDEV},
                      FailureCase{"fixed_name_of_the_file", fixed_as_the_file_itself, EINVAL}),
    case_name);

} // namespace
