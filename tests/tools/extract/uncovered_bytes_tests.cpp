// The bytes of an archive outside its members and the archives found in
// it: which bytes are outside, which finds the walk does not account for,
// and the name of the file the outside bytes go into.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/extract/uncovered_bytes.h"

namespace {

using tools::ByteRange;

// Checks three functions on values built in memory. The first two are driven by tables: a row
// holds a title, the input and the expected answer, and gtest hands it to the suite's one test
// body. Expected gaps are plain number pairs, so pairs() converts the returned ByteRanges before
// the comparison. The finds are judged against the single layout that arj_layout() builds.
std::vector<std::pair<size_t, size_t>> pairs(const std::vector<ByteRange>& ranges) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const ByteRange& range : ranges) {
        out.emplace_back(range.begin, range.end);
    }
    return out;
}

struct Gaps {
    std::string title;
    std::vector<ByteRange> covered;
    size_t size = 0;
    std::vector<std::pair<size_t, size_t>> uncovered;
};

std::ostream& operator<<(std::ostream& out, const Gaps& c) {
    return out << c.title;
}

class UncoveredRanges : public ::testing::TestWithParam<Gaps> {};

TEST_P(UncoveredRanges, AreWhatNoRangeHolds) {
    EXPECT_EQ(pairs(tools::uncovered_ranges(GetParam().covered, GetParam().size)),
              GetParam().uncovered);
}

// Ranges are half-open: [4, 8) of 10 bytes leaves [0, 4) and [8, 10). Order does not matter and
// touching ranges leave no empty gap: 6-10, 0-3 and 3-5 leave just [5, 6). A range past the end,
// [5, 50), counts up to 10. Titles become test names, so they hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UncoveredRanges,
    ::testing::Values(Gaps{"nothing_covered", {}, 10, {{0, 10}}},
                      Gaps{"all_covered", {{0, 10}}, 10, {}},
                      Gaps{"stub_and_tail", {{4, 8}}, 10, {{0, 4}, {8, 10}}},
                      Gaps{"unsorted_and_touching", {{6, 10}, {0, 3}, {3, 5}}, 10, {{5, 6}}},
                      Gaps{"overlapping", {{2, 7}, {4, 5}, {6, 9}}, 10, {{0, 2}, {9, 10}}},
                      Gaps{"past_the_end", {{5, 50}}, 10, {{0, 5}}},
                      Gaps{"empty_file", {{0, 0}}, 0, {}}),
    [](const ::testing::TestParamInfo<Gaps>& info) { return info.param.title; });

using tools::ArchiveFind;
using tools::UploadKind;

struct Judged {
    std::string title;
    std::vector<ArchiveFind> finds;
    long unaccounted = -1; // the offset of the find left over; -1: none
};

std::ostream& operator<<(std::ostream& out, const Judged& c) {
    return out << c.title;
}

ArchiveFind found(UploadKind kind, uint64_t offset) {
    return ArchiveFind{kind, offset, "header"};
}

// An ARJ archive whose walk knows its headers at 10 and 100 and a member's
// data at [150, 200).
tools::ArchiveLayout arj_layout() {
    tools::ArchiveLayout layout;
    layout.kind = UploadKind::arj;
    layout.own_headers = {10, 100};
    layout.member_data = {{150, 200}};
    return layout;
}

class UnaccountedFind : public ::testing::TestWithParam<Judged> {};

TEST_P(UnaccountedFind, IsNeitherAnOwnHeaderNorInAMembersData) {
    const tools::ArchiveFind* left = tools::unaccounted_find(GetParam().finds, arj_layout());
    // Null means nothing is left over; it maps to -1 because offset 0 is a real answer, as in the
    // last row.
    EXPECT_EQ(left == nullptr ? -1L : static_cast<long>(left->offset), GetParam().unaccounted);
}

// An own header explains a find only when kind and offset both match, so ARJ at 11 and LZH at 100
// are left over. Inside member data the kind does not matter and the end is exclusive: 150 and 199
// are explained, 200 is not. The last row leaves 0 and 5 unexplained and expects 0.
INSTANTIATE_TEST_SUITE_P(
    Finds, UnaccountedFind,
    ::testing::Values(
        Judged{"nothing_found", {}, -1},
        Judged{"its_own_headers", {found(UploadKind::arj, 10), found(UploadKind::arj, 100)}, -1},
        Judged{"a_header_of_its_kind_elsewhere", {found(UploadKind::arj, 11)}, 11},
        Judged{"another_kind_where_its_header_is", {found(UploadKind::lzh, 100)}, 100},
        Judged{"inside_a_members_data",
               {found(UploadKind::zip, 150), found(UploadKind::lzh, 199)},
               -1},
        Judged{"just_behind_a_members_data", {found(UploadKind::zip, 200)}, 200},
        Judged{"in_front_of_everything",
               {found(UploadKind::zoo, 0), found(UploadKind::arj, 10), found(UploadKind::arc, 5)},
               0}),
    [](const ::testing::TestParamInfo<Judged>& info) { return info.param.title; });

// The stem ends at the first dot, not the last, and is cut to the eight characters of a DOS name,
// its case kept. An empty stem, as in .LZH, becomes ARCHIVE.
TEST(UncoveredFileName, IsTheArchivesStemWithAnExtensionOfNoArchive) {
    EXPECT_EQ(tools::uncovered_file_name("/up/GAME.ARJ"), "GAME.STB");
    EXPECT_EQ(tools::uncovered_file_name("/up/setup.zip.lzh"), "setup.STB");
    EXPECT_EQ(tools::uncovered_file_name("/up/LONGERTHANEIGHT.ZOO"), "LONGERTH.STB");
    EXPECT_EQ(tools::uncovered_file_name("/up/.LZH"), "ARCHIVE.STB");
    EXPECT_EQ(tools::uncovered_file_name("NOEXT"), "NOEXT.STB");
}

} // namespace
