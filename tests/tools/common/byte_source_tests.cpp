// The bounded reader every header walk goes through: a file read at any
// offset through one window must give exactly the bytes, checksums and
// finds that the file held whole would, across window boundaries too.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tools/common/archive_crc.h"
#include "tools/common/byte_source.h"

namespace {

using tools::ByteSource;

// Runs the same reads through a source opened on a file and one built over a string, and takes the
// string's own substr, find and whole-buffer checksums as the expected answers. Offsets are
// written as multiples of the window size, so the cases keep straddling its edges if that size
// changes. Later tests cover requests past the end, paths that must not open, a file shortened
// after opening, and checksums carried from piece to piece.
constexpr size_t window = ByteSource::window_bytes;

// Three windows and a half of bytes that differ from place to place.
std::string varied_bytes() {
    std::string bytes(3 * window + window / 2, '\0');
    // A fixed seed gives the same bytes on every run. The unsigned state wraps modulo 2^32, and
    // the top byte is taken because the low bits of such a generator repeat after short periods,
    // which could let a read from the wrong window match.
    uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245U + 12345U;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The checks need count to be at least 1, since they look at the byte at + count - 1, and at + 3
// to lie inside the data, since le32 reads four bytes whatever the count.
struct Range {
    std::string title;
    size_t at = 0;
    size_t count = 0;
};

// gtest prints the parameter with this when a case fails, instead of dumping the object's raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Range& r) {
    return out << r.title;
}

class ByteSourceRanges : public ::testing::TestWithParam<Range> {
  protected:
    void SetUp() override {
        bytes_ = varied_bytes();
        kro_test::write_file(dir_ / "FILE.BIN", bytes_);
        // A fatal failure here keeps gtest from running the test body on an unopened source.
        ASSERT_EQ(file_.open(dir_ / "FILE.BIN"), 0);
    }
    // Members are destroyed in reverse order, so file_ goes before the directory its file lives
    // in.
    kro_test::TempDir dir_{"kro-source"};
    std::string bytes_;
    ByteSource file_;
};

TEST_P(ByteSourceRanges, AFileReadsAsTheBytesHeldWhole) {
    const Range& r = GetParam();
    ByteSource held(bytes_);
    for (ByteSource* source : {&file_, &held}) {
        ASSERT_EQ(source->size(), bytes_.size());
        EXPECT_EQ(source->slice(r.at, r.count), bytes_.substr(r.at, r.count));
        EXPECT_EQ(source->crc32(r.at, r.count), tools::crc32_of(bytes_, r.at, r.count));
        EXPECT_EQ(source->crc16(r.at, r.count), tools::crc16_of(bytes_, r.at, r.count));
        // The top byte is widened to uint32_t before the shift, as a value of 0x80 or more shifted
        // by 24 would not fit a signed int.
        EXPECT_EQ(source->le32(r.at),
                  static_cast<uint32_t>(
                      static_cast<unsigned char>(bytes_[r.at]) |
                      static_cast<unsigned char>(bytes_[r.at + 1]) << 8 |
                      static_cast<unsigned char>(bytes_[r.at + 2]) << 16 |
                      static_cast<uint32_t>(static_cast<unsigned char>(bytes_[r.at + 3])) << 24));
        const unsigned char last = static_cast<unsigned char>(bytes_[r.at + r.count - 1]);
        // The byte sought is the range's last, so a match always exists within the bound, though
        // an equal byte earlier in the range may be the one found.
        EXPECT_EQ(source->find(last, r.at, r.at + r.count),
                  bytes_.find(static_cast<char>(last), r.at));
        std::string copied;
        size_t largest = 0;
        EXPECT_EQ(source->copy(r.at, r.count,
                               [&](const char* piece, size_t size) {
                                   largest = std::max(largest, size);
                                   copied.append(piece, size);
                                   return 0;
                               }),
                  0);
        if (source == &file_) {
            EXPECT_LE(largest, window); // a file passes through one window at a time
        }
        EXPECT_EQ(copied, bytes_.substr(r.at, r.count));
        EXPECT_TRUE(source->same_bytes(r.at, held, r.at, r.count));
        EXPECT_FALSE(source->failed());
    }
}

// With these numbers across_one_edge takes 3 bytes before the first edge and 7 after it, and
// across_two_edges runs from window - 1 through 2 * window, one byte beyond each side of the
// middle window. Titles become test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Ranges, ByteSourceRanges,
                         ::testing::Values(Range{"at_the_start", 0, 100},
                                           Range{"across_one_edge", window - 3, 10},
                                           Range{"across_two_edges", window - 1, window + 2},
                                           Range{"the_whole_file", 0, 3 * window + window / 2},
                                           Range{"to_the_end", 3 * window, window / 2},
                                           Range{"one_byte_in_a_later_window", 2 * window + 7, 1}),
                         [](const ::testing::TestParamInfo<Range>& info) {
                             return info.param.title;
                         });

TEST(ByteSource, NothingIsReadOutsideTheFile) {
    const std::string bytes = "0123456789";
    ByteSource source(bytes);
    // Of 10 bytes, 5 + 6 would end at 11 and is refused, while 5 + 5 ends exactly at the size and
    // is held.
    EXPECT_FALSE(source.holds(5, 6));
    EXPECT_TRUE(source.holds(5, 5));
    EXPECT_EQ(source.byte(10), 0U);
    EXPECT_EQ(source.slice(8, 10), "89");
    // Unlike slice, which shortens its result to what exists, copy fails when the range runs past
    // the end.
    EXPECT_EQ(source.copy(8, 3, [](const char*, size_t) { return 0; }), -1);
    EXPECT_EQ(source.find('9', 0, 100), 9U);
    EXPECT_EQ(source.find('x', 0, 100), std::string::npos);
    // Differs from the first string only at index 9, so nine bytes compare equal and ten do not.
    std::string other = "0123456780";
    ByteSource differs(other);
    EXPECT_TRUE(source.same_bytes(0, differs, 0, 9));
    EXPECT_FALSE(source.same_bytes(0, differs, 0, 10));
}

TEST(ByteSource, OnlyARegularFileOpens) {
    kro_test::TempDir dir("kro-source");
    ByteSource source;
    EXPECT_EQ(source.open(dir.path()), -1);
    EXPECT_EQ(source.open(dir / "NONE"), -1);
    // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test
    // instead of returning -1.
    const std::string fifo = dir / "FIFO";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(source.open(fifo), -1);
}

// A file cut while it is read: the bytes that are gone read as failed,
// never as zeros that a walk would trust.
TEST(ByteSource, AFileCutWhileReadIsAFailedRead) {
    kro_test::TempDir dir("kro-source");
    const std::string bytes = varied_bytes();
    kro_test::write_file(dir / "CUT.BIN", bytes);
    ByteSource source;
    ASSERT_EQ(source.open(dir / "CUT.BIN"), 0);
    // Cutting after the open leaves the later range inside the size the file had when opened, but
    // beyond its new end at one window.
    ASSERT_EQ(truncate((dir / "CUT.BIN").c_str(), static_cast<off_t>(window)), 0);
    EXPECT_EQ(source.slice(window - 4, 4), bytes.substr(window - 4, 4));
    EXPECT_FALSE(source.failed());
    EXPECT_EQ(source.copy(2 * window, 10, [](const char*, size_t) { return 0; }), -1);
    EXPECT_TRUE(source.failed());
}

TEST(ArchiveCrc, PiecesCarryOnTheChecksumOfTheWhole) {
    const std::string bytes = varied_bytes().substr(0, 1000);
    uint32_t crc32 = 0;
    uint16_t crc16 = 0;
    // 27 pieces of 37 bytes make 999, so the last piece is a single byte. Each result is passed
    // back as the next starting value, beginning from 0.
    for (size_t at = 0; at < bytes.size(); at += 37) {
        const std::string piece = bytes.substr(at, 37);
        crc32 = tools::crc32_update(crc32, piece.data(), piece.size());
        crc16 = tools::crc16_update(crc16, piece.data(), piece.size());
    }
    EXPECT_EQ(crc32, tools::crc32_of(bytes));
    EXPECT_EQ(crc16, tools::crc16_of(bytes));
    // The published check values for these nine digits catch a mistake that the piecewise and
    // whole calculations would share.
    EXPECT_EQ(tools::crc32_of(std::string("123456789")), 0xcbf43926U);
    EXPECT_EQ(tools::crc16_of(std::string("123456789")), 0xbb3dU);
}

} // namespace
