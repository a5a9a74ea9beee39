// Whole-file copies through a bounded buffer: every byte of a file larger
// than the buffer, from a stream of no known size too, never over a file
// that is there, and nothing left of a copy that failed.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/copy_file.h"
#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "tests/platform/posix/posix_fixture.h"

namespace {

using kro_test::file_exists;
using kro_test::read_file;
using kro_test::write_file;
using posix_test::FileSizeLimit;
using posix_test::PosixDir;

// Files of varied bytes, with lengths chosen around posix::copy_piece_bytes, are copied by path
// with copy_file_new or from a descriptor with copy_stream. The tests then compare the copy with
// the source and look at the CopyFault and at what is left under the destination name. Both the
// sources and the copies lie in the temporary directory of the PosixDir fixture. The failing cases
// take away the source, occupy the destination or limit the file size.
std::string varied_bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // The product alone repeats every 256 bytes, so a lost or doubled block of 4096 would not
        // show in it. The quotient moves the pattern on: byte 0 is 0, while byte 4096 is 1.
        bytes[i] = static_cast<char>(i * 31 + i / 4093);
    }
    return bytes;
}

class CopyFile : public PosixDir {};

TEST_F(CopyFile, CopiesAFileLargerThanTheBufferByteForByte) {
    // Two full pieces and a rest of about half a piece and three bytes, so the copy has to end on
    // a short piece.
    const std::string bytes = varied_bytes(5 * posix::copy_piece_bytes / 2 + 3);
    write_file(at("UPLOAD.ZIP"), bytes);
    // Starts as a fault, so that `none` below must have been set by the copy.
    posix::CopyFault fault = posix::CopyFault::read;
    ASSERT_EQ(posix::copy_file_new(at("UPLOAD.ZIP"), posix::read_no_follow, at("COPY"), 0600,
                                   posix::new_file_sync, &fault),
              0);
    EXPECT_EQ(fault, posix::CopyFault::none);
    // A plain comparison keeps a mismatch from printing both files in full.
    EXPECT_TRUE(read_file(at("COPY")) == bytes);
    struct stat info {};
    ASSERT_EQ(::stat(at("COPY").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(CopyFile, StreamsWhatAPipeCarriesWithoutKnowingItsSize) {
    const std::string bytes = varied_bytes(4 * posix::copy_piece_bytes + 1);
    int pipe_fds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    // A pipe holds only so much, and a write of everything before the first read would block for
    // good. Closing the write end in the thread is what gives copy_stream its end of input.
    std::thread writer([&] {
        EXPECT_EQ(posix::write_all(pipe_fds[1], bytes), 0);
        ::close(pipe_fds[1]);
    });
    const int out = posix::create_new(at("FROM_PIPE"), 0600);
    ASSERT_GE(out, 0);
    EXPECT_EQ(posix::copy_stream(pipe_fds[0], out), 0);
    writer.join();
    ::close(pipe_fds[0]);
    ::close(out);
    EXPECT_TRUE(read_file(at("FROM_PIPE")) == bytes);
}

TEST_F(CopyFile, NeverCopiesOverAFileThatIsThere) {
    write_file(at("UPLOAD.ZIP"), "upload");
    write_file(at("COPY"), "there before");
    posix::CopyFault fault = posix::CopyFault::none;
    errno = 0;
    EXPECT_EQ(
        posix::copy_file_new(at("UPLOAD.ZIP"), posix::read_any_file, at("COPY"), 0600, 0, &fault),
        -1);
    EXPECT_EQ(errno, EEXIST);
    // The fault names the step: the source was fine, the destination could not be created.
    EXPECT_EQ(fault, posix::CopyFault::create);
    EXPECT_EQ(read_file(at("COPY")), "there before");
}

TEST_F(CopyFile, ASourceThatCannotBeReadLeavesNoCopy) {
    write_file(at("UPLOAD.ZIP"), "upload");
    ASSERT_EQ(::symlink(at("UPLOAD.ZIP").c_str(), at("LINK.ZIP").c_str()), 0);
    // The first name has nothing to open, the second leads to a readable file that read_no_follow
    // refuses. Both count as a failure to read.
    for (const char* source : {"MISSING.ZIP", "LINK.ZIP"}) {
        posix::CopyFault fault = posix::CopyFault::none;
        EXPECT_EQ(
            posix::copy_file_new(at(source), posix::read_no_follow, at("COPY"), 0600, 0, &fault),
            -1)
            << source;
        EXPECT_EQ(fault, posix::CopyFault::read) << source;
        EXPECT_FALSE(file_exists(at("COPY"))) << source;
    }
}

TEST_F(CopyFile, ACopyCutShortLeavesNothing) {
    write_file(at("UPLOAD.ZIP"), varied_bytes(3 * posix::copy_piece_bytes));
    posix::CopyFault fault = posix::CopyFault::none;
    int result = 0;
    {
        // The source is written before this, as the limit holds for the whole process. Of its
        // three pieces the copy can take one and ten bytes of the next.
        FileSizeLimit limit(posix::copy_piece_bytes + 10);
        errno = 0;
        result = posix::copy_file_new(at("UPLOAD.ZIP"), posix::read_regular_only, at("COPY"), 0600,
                                      posix::new_file_sync, &fault);
        // Looked at inside the block, before the limit's destructor makes system calls of its own.
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(fault, posix::CopyFault::write);
    EXPECT_FALSE(file_exists(at("COPY")));
}

} // namespace
