// The LZH reader and cutter, checked directly.

#include <gtest/gtest.h>

#include "tests/tools/archive_writers.h"
#include "tools/lzh/lzh_archive.h"

namespace {

using tool_test::StoredMember;

// Calls the LZH functions on archives held in memory, without the adapter or lhasa. At each header
// level one archive is recognised, read into members, then walked and copied without its middle
// member. A separate test feeds in bytes that are no archive, a shortened archive and a damaged
// header.
class LzhLevels : public ::testing::TestWithParam<int> {};

TEST_P(LzhLevels, ReadsNamesAndCutsMembersKeepingTheOthersByteForByte) {
    int level = GetParam();
    std::vector<StoredMember> members = {
        {"GAME.EXE", "game bytes"}, {"ADS\\BBS.AD", "advert"}, {"README.TXT", "read me", "-lh5-"}};
    std::string archive = tool_test::lzh_archive(members, level);
    ASSERT_TRUE(tools::is_lzh(archive));
    std::vector<tools::LzhMember> read;
    ASSERT_EQ(tools::read_lzh_members(archive, read), 0);
    ASSERT_EQ(read.size(), 3U);
    EXPECT_EQ(read[0].name, "GAME.EXE");
    // Written with a backslash, read back with a slash: the reader turns DOS separators into
    // slashes.
    EXPECT_EQ(read[1].name, "ADS/BBS.AD");
    EXPECT_EQ(read[2].level, level);

    tools::ByteSource source(archive);
    tools::LzhArchive walked;
    ASSERT_EQ(tools::read_lzh_archive(source, walked), 0);
    std::string cut;
    // One flag per member in archive order, true for those to leave out. The walk must come first,
    // as the cut is made from its result.
    ASSERT_EQ(tools::write_without(source, walked, {false, true, false},
                                   [&cut](const char* piece, size_t size) {
                                       cut.append(piece, size);
                                       return 0;
                                   }),
              0);
    std::vector<StoredMember> kept = {members[0], members[2]};
    EXPECT_EQ(cut, tool_test::lzh_archive(kept, level));
}

INSTANTIATE_TEST_SUITE_P(Levels, LzhLevels, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

TEST(Lzh, RefusesWhatIsNoLzhAndACutArchive) {
    EXPECT_FALSE(tools::is_lzh("PK\x03\x04 not lzh at all, just some bytes here"));
    EXPECT_FALSE(tools::is_lzh(""));
    std::string archive = tool_test::lzh_archive({{"A.TXT", "0123456789"}}, 1);
    std::vector<tools::LzhMember> read;
    // The end mark and four of the ten data bytes are gone, so the header is whole but promises
    // more data than there is.
    EXPECT_EQ(tools::read_lzh_members(archive.substr(0, archive.size() - 5), read), -1);
    std::string damaged = archive;
    damaged[1] = static_cast<char>(damaged[1] + 1); // header checksum
    EXPECT_FALSE(tools::is_lzh(damaged));
}

} // namespace
