// Whole-file reads: every byte of a file larger than one read, a start cut
// where asked, and only the kinds of file the caller takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "tests/platform/posix/posix_fixture.h"

namespace {

using kro_test::make_directory;
using kro_test::write_file;
using posix_test::PosixDir;

// Bytes that differ from one position to the next, so that a piece read
// twice or left out shows.
std::string counting_bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // The product repeats every 256 bytes, and the quotient shifts it by one every 251. Byte 0
        // is 0, but byte 65536 is 5 (65536 / 251 is 261, less 256), so a lost block of 64 KiB
        // changes what follows.
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

class ReadFile : public PosixDir {};

TEST_F(ReadFile, ReadsAFileOfManyPiecesWholeAndItsStartExactly) {
    const std::string bytes = counting_bytes(3 * 64 * 1024 + 5);
    write_file(at("BIG.BIN"), bytes);

    // Old contents must be replaced, not added to.
    std::string read = "left from before";
    ASSERT_EQ(posix::read_whole_file(at("BIG.BIN"), read), 0);
    EXPECT_TRUE(read == bytes) << read.size() << " bytes read of " << bytes.size();

    // Three bytes past 64 KiB, so the cut falls inside a later block and not on a round boundary.
    ASSERT_EQ(posix::read_file_start(at("BIG.BIN"), 64 * 1024 + 3, read), 0);
    EXPECT_TRUE(read == bytes.substr(0, 64 * 1024 + 3)) << read.size();
    // A limit of 0 means no bytes, not no limit, and it still empties the string.
    ASSERT_EQ(posix::read_file_start(at("BIG.BIN"), 0, read), 0);
    EXPECT_TRUE(read.empty());
}

TEST_F(ReadFile, ReadsADescriptorFromWhereItStandsToItsEndOrTheLimit) {
    const std::string bytes = counting_bytes(2 * 64 * 1024 + 9);
    write_file(at("BIG.BIN"), bytes);
    const int fd = ::open(at("BIG.BIN").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Shows that the read starts at the descriptor's offset and not at the start of the file.
    ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
    std::string read = "left";
    EXPECT_EQ(posix::read_all(fd, read, 64 * 1024), 0);
    EXPECT_TRUE(read == bytes.substr(5, 64 * 1024)) << read.size();
    // Goes on at 5 + 65536 = 65541, which holds only if the call before took not one byte past its
    // limit. Of the 131081 bytes, 65540 are left.
    EXPECT_EQ(posix::read_all(fd, read), 0);
    EXPECT_TRUE(read == bytes.substr(5 + 64 * 1024)) << read.size();
    ::close(fd);
}

// What a hash of a large file sees: every byte once, in order, through
// pieces no larger than one read; a taker that fails ends the read.
TEST_F(ReadFile, HandsAFileOnPieceByPieceUntilTheTakerStops) {
    const std::string bytes = counting_bytes(3 * posix::read_piece_bytes + 77);
    write_file(at("BIG.BIN"), bytes);
    const int fd = ::open(at("BIG.BIN").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string seen;
    size_t largest = 0;
    EXPECT_EQ(posix::read_pieces(fd,
                                 [&](const char* piece, size_t size) {
                                     seen.append(piece, size);
                                     largest = std::max(largest, size);
                                     // Returning 0 asks for the next piece.
                                     return 0;
                                 }),
              0);
    EXPECT_TRUE(seen == bytes) << seen.size();
    EXPECT_LE(largest, posix::read_piece_bytes);

    // The first pass left the descriptor at the end of the file, where the second taker would have
    // no piece to refuse.
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    int pieces = 0;
    errno = 0;
    EXPECT_EQ(posix::read_pieces(fd,
                                 [&](const char*, size_t) {
                                     ++pieces;
                                     // An errno that reading a plain file would not give, so
                                     // finding it afterwards shows that the taker's own error was
                                     // passed on.
                                     errno = ECANCELED;
                                     return -1;
                                 }),
              -1);
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_EQ(pieces, 1);
    ::close(fd);
}

TEST_F(ReadFile, AMissingFileFailsWithItsErrno) {
    std::string read = "left";
    errno = 0;
    EXPECT_EQ(posix::read_whole_file(at("NONE"), read), -1);
    EXPECT_EQ(errno, ENOENT);
    // The string is emptied on failure as well, so old contents cannot be mistaken for the file's.
    EXPECT_TRUE(read.empty());
}

enum class Kind { regular, link_to_regular, directory, fifo, device };

struct KindCase {
    const char* name;
    Kind kind;
    // The read_ flags handed to read_whole_file, joined with | where a case needs two.
    int from;
    int expected_errno; // 0: read
};

// Lets GoogleTest print a failing parameter by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const KindCase& c) {
    return out << c.name;
}

class ReadFileKinds : public PosixDir, public ::testing::WithParamInterface<KindCase> {
  protected:
    std::string make(Kind kind) {
        // Written for each kind, as the link needs it for a target.
        write_file(at("FILE.TXT"), "text");
        switch (kind) {
        case Kind::regular:
            return at("FILE.TXT");
        case Kind::link_to_regular:
            EXPECT_EQ(::symlink(at("FILE.TXT").c_str(), at("LINK").c_str()), 0);
            return at("LINK");
        case Kind::directory:
            make_directory(at("DIR"));
            return at("DIR");
        case Kind::fifo:
            EXPECT_EQ(::mkfifo(at("FIFO").c_str(), 0600), 0);
            return at("FIFO");
        case Kind::device:
            // Gives end of file at once, so a read that is allowed succeeds with an empty string.
            return "/dev/null";
        }
        // Reached only by a value outside the enumerators, since each of them returns above.
        return "";
    }
};

// A FIFO with no writer would hold a read that waits for one: the test
// ending at all shows that it was refused at once.
TEST_P(ReadFileKinds, TakesOnlyWhatTheCallerAsksFor) {
    const KindCase& c = GetParam();
    const std::string path = make(c.kind);
    std::string read;
    errno = 0;
    const int result = posix::read_whole_file(path, read, c.from);
    if (c.expected_errno == 0) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(read, c.kind == Kind::device ? "" : "text");
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, c.expected_errno);
    }
}

// A directory gives EISDIR even when any kind is taken, because read itself fails on one. The FIFO
// is tried only with read_regular_only. The names become part of the test names, which allow
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFileKinds,
    ::testing::Values(KindCase{"regular", Kind::regular, posix::read_regular_only, 0},
                      KindCase{"link_followed", Kind::link_to_regular, posix::read_regular_only, 0},
                      KindCase{"link_refused", Kind::link_to_regular,
                               posix::read_regular_only | posix::read_no_follow, ELOOP},
                      KindCase{"directory", Kind::directory, posix::read_regular_only, EISDIR},
                      KindCase{"directory_at_read", Kind::directory, posix::read_any_file, EISDIR},
                      KindCase{"fifo", Kind::fifo, posix::read_regular_only, EINVAL},
                      KindCase{"device", Kind::device, posix::read_regular_only, EINVAL},
                      KindCase{"device_taken", Kind::device, posix::read_any_file, 0}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

} // namespace
