// Where every byte of a ZIP file belongs: the walk of its end records,
// central directory and local records, and the archives whose structures
// disagree with one another, which no tool reads the same way as the next.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/archive_bytes.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/tool_fixture.h"
#include "tools/common/byte_source.h"
#include "tools/zip/zip_layout.h"

namespace {

using kro_test::zip_archive;
using kro_test::ZipMember;
using tools::ByteRange;

// The checks here are EXPECT and not ASSERT, since ASSERT cannot be used in a function that
// returns a value. After a failed read the caller still gets a layout and goes on with it.
// Archives whose structures disagree must also read with 0, as their trouble is reported in the
// doubt text.
tools::ZipLayout layout_of(const std::string& bytes) {
    tools::ByteSource directory(bytes);
    tools::ByteSource locals(bytes);
    tools::ZipLayout layout;
    EXPECT_EQ(tools::read_zip_layout(directory, locals, layout), 0);
    return layout;
}

// The byte counts in the tests below rest on these members: names of 5 bytes, data of 7 and 8
// bytes. The definition has to stay above `plain`, which is built from it when the program starts.
const std::vector<ZipMember> two_members = {{"A.TXT", "first\r\n"}, {"B.TXT", "second\r\n"}};

// Where the end record of `zip` (no comment) begins.
size_t end_record(const std::string& zip) {
    return zip.size() - 22;
}

// Where the central directory of `zip` (no stub, no comment) begins.
size_t directory(const std::string& zip) {
    // The inner search finds the last central header and the outer one, starting a byte before it,
    // finds the one ahead of that. This is the start of the directory only when the archive lists
    // exactly two entries.
    return zip.rfind("PK\x01\x02", zip.rfind("PK\x01\x02") - 1);
}

TEST(ZipLayout, APlainArchiveLeavesNothingUncovered) {
    const std::string zip = zip_archive(two_members);
    const tools::ZipLayout layout = layout_of(zip);
    EXPECT_EQ(layout.doubt, "");
    EXPECT_EQ(layout.shift, 0U);
    ASSERT_EQ(layout.entries.size(), 2U);
    // A local record is 30 fixed bytes, the name and the data: 30 + 5 + 7 = 42. The second begins
    // at 42 and ends at 42 + 30 + 5 + 8 = 85. Ranges run from their first byte to the one after
    // their last.
    EXPECT_EQ(layout.entries[0].record, (ByteRange{0, 30 + 5 + 7}));
    EXPECT_EQ(layout.entries[1].record, (ByteRange{42, 42 + 30 + 5 + 8}));
    EXPECT_EQ(layout.directory, (ByteRange{directory(zip), end_record(zip)}));
    EXPECT_EQ(layout.end, (ByteRange{end_record(zip), zip.size()}));
    EXPECT_TRUE(layout.uncovered.empty());
}

TEST(ZipLayout, AStubIsUncoveredWhicheverWayTheOffsetsCount) {
    const std::string stub = "MZ stub of a self-extractor";
    for (bool counted : {false, true}) {
        const std::string zip = zip_archive(two_members, kro_test::zip_stub_shape(stub, counted));
        const tools::ZipLayout layout = layout_of(zip);
        EXPECT_EQ(layout.doubt, "") << counted;
        // The shift is what must be added to a stored offset to get a place in the file. It is the
        // stub's 27 bytes when the offsets ignore the stub and 0 when they count it; the ranges in
        // the layout are places in the file either way, so the first record begins at 27 in both.
        EXPECT_EQ(layout.shift, counted ? 0U : stub.size());
        EXPECT_EQ(layout.entries[0].record.begin, stub.size());
        EXPECT_EQ(layout.uncovered, (std::vector<ByteRange>{{0, stub.size()}}));
        EXPECT_EQ(tools::zip_stub(layout), (ByteRange{0, stub.size()}));
        EXPECT_EQ(tools::uncovered_bytes(layout), stub.size());
    }
}

TEST(ZipLayout, ARecordTheDirectoryLeavesOutIsUncovered) {
    ZipMember hidden{"V.COM", "virus"};
    // The local record is written but gets no directory entry.
    hidden.listed = false;
    const std::string zip = zip_archive({two_members[0], hidden, two_members[1]});
    const tools::ZipLayout layout = layout_of(zip);
    EXPECT_EQ(layout.doubt, "");
    // The unlisted record follows the first one at 42 and takes 30 + 5 + 5 = 40 bytes, so the gap
    // runs to 82. It does not begin at the start of the file, so it is no stub and zip_stub gives
    // an empty range.
    EXPECT_EQ(layout.uncovered, (std::vector<ByteRange>{{42, 42 + 30 + 5 + 5}}));
    EXPECT_EQ(tools::zip_stub(layout), ByteRange{});
}

TEST(ZipLayout, DescriptorsAndTheZip64EndRecordsAreCovered) {
    const std::vector<ZipMember> members = {
        kro_test::with_descriptor({"A.TXT", "first\r\n"}, kro_test::ZipDescriptor::signed_),
        kro_test::with_descriptor({"B.TXT", "second\r\n"}, kro_test::ZipDescriptor::unsigned_)};
    kro_test::ZipShape shape;
    shape.zip64_end = true;
    shape.comment = "comment";
    const std::string zip = zip_archive(members, shape);
    const tools::ZipLayout layout = layout_of(zip);
    EXPECT_EQ(layout.doubt, "");
    // A descriptor belongs to its entry's record. It is 16 bytes with a signature and 12 without:
    // a CRC and two sizes of four bytes each, plus four for the signature.
    EXPECT_EQ(layout.entries[0].record, (ByteRange{0, 30 + 5 + 7 + 16}));
    EXPECT_EQ(layout.entries[1].record.end - layout.entries[1].record.begin, 30U + 5 + 8 + 12);
    // The 64-bit end record of 56 bytes and its locator of 20 count as one range.
    EXPECT_EQ(layout.zip64_end.end - layout.zip64_end.begin, 56U + 20);
    EXPECT_TRUE(layout.uncovered.empty());
}

TEST(ZipLayout, NoEndRecordIsNoLayout) {
    const std::string text = "plain text, no archive at all";
    tools::ByteSource directory(text);
    tools::ByteSource locals(text);
    tools::ZipLayout layout;
    // Without an end record the read itself fails with -1, unlike a contradictory archive, which
    // reads with 0 and a doubt.
    EXPECT_EQ(tools::read_zip_layout(directory, locals, layout), -1);
}

// ---- structures that disagree ----

struct DoubtCase {
    std::string label;
    std::string bytes;
    std::string doubt; // part of what the walk says
};

std::ostream& operator<<(std::ostream& out, const DoubtCase& c) {
    return out << c.label;
}

// `zip` with a field changed: a 16- or 32-bit value at `at`.
std::string with16(std::string zip, size_t at, unsigned value) {
    // The archive is taken by value, so `plain` stays as it is and calls can be nested to change
    // several fields.
    kro_test::set16(zip, at, value);
    return zip;
}
std::string with32(std::string zip, size_t at, uint32_t value) {
    kro_test::set32(zip, at, value);
    return zip;
}

const std::string plain = zip_archive(two_members);

std::string zip64_counting_three() {
    kro_test::ZipShape shape;
    shape.zip64_end = true;
    const std::string zip = zip_archive(two_members, shape);
    // Counted back from the end of the file: 22 bytes of end record, 20 of locator and 56 of
    // 64-bit end record. The total entry count lies 32 bytes into the last of these. Writing its
    // low half is enough to make it 3, while the ordinary end record goes on saying 2.
    return with32(zip, zip.size() - 22 - 20 - 56 + 32, 3);
}

// More entries than the walk keeps account of (and than unzip's listings
// of them could be held in bounded memory).
std::string entries_past_the_cap() {
    std::vector<ZipMember> members;
    // The `<=` makes one member more than the cap. Their data is empty to keep the archive small.
    for (size_t i = 0; i <= tools::zip_layout_entry_cap; ++i) {
        members.push_back({"F" + std::to_string(i), ""});
    }
    return zip_archive(members);
}

class ZipLayoutDoubt : public tool_test::ToolTest,
                       public ::testing::WithParamInterface<DoubtCase> {};

TEST_P(ZipLayoutDoubt, IsSaid) {
    const tools::ZipLayout layout = layout_of(GetParam().bytes);
    EXPECT_NE(layout.doubt.find(GetParam().doubt), std::string::npos) << layout.doubt;
}

TEST_P(ZipLayoutDoubt, FailsTheTestAndLeavesTheExtractionUncertified) {
    put("UP/GAME.ZIP", GetParam().bytes);
    EXPECT_NE(adapter("PKUNZIP", {"-t", "UP\\GAME.ZIP"}).code, 0);
    adapter("PKUNZIP", {"-o", "UP\\GAME.ZIP", "WORK\\"});
    std::string reasons;
    EXPECT_TRUE(uncertified(&reasons));
    // The note has to carry the same words the walk gave, so one expected text serves both tests.
    EXPECT_NE(reasons.find(GetParam().doubt), std::string::npos) << reasons;
}

// Each of the patched copies of `plain` changes what one structure says and leaves the others
// alone. Offset 22 of the first local header is the uncompressed size, 7 in truth. In the end
// record, 4 is the disk number, 8 and 10 are the two entry counts and 12 is the directory's size;
// a size of 1 MiB would put the directory's start before the file. Offset 42 of a central header
// says where the local header is, and 7 lies inside the first one.
INSTANTIATE_TEST_SUITE_P(
    Archives, ZipLayoutDoubt,
    ::testing::Values(
        // unzip takes the local header's sizes, a reader of the directory
        // the directory's.
        DoubtCase{"local_size_other_than_the_directorys", with32(plain, 22, 3),
                  "entry 1: its local header and the central directory disagree"},
        DoubtCase{"more_entries_counted_than_listed",
                  with16(with16(plain, end_record(plain) + 8, 3), end_record(plain) + 10, 3),
                  "the central directory holds 2 entries, its end record says 3"},
        DoubtCase{"counts_that_differ", with16(plain, end_record(plain) + 8, 1),
                  "counts its entries twice, differently"},
        DoubtCase{"another_disk", with16(plain, end_record(plain) + 4, 1), "spans disks"},
        DoubtCase{"zip64_count_other_than_the_end_records", zip64_counting_three(),
                  "the 64-bit end record disagrees with the end record"},
        DoubtCase{"offset_pointing_at_no_local_header", with32(plain, directory(plain) + 42, 7),
                  "entry 1: no local header where the directory says"},
        DoubtCase{"more_entries_than_kept_account_of", entries_past_the_cap(),
                  "more than 65536 entries"},
        DoubtCase{"directory_reaching_before_the_file",
                  with32(plain, end_record(plain) + 12, 1u << 20),
                  "the central directory is not where the end record says"}),
    [](const auto& info) { return info.param.label; });

} // namespace
