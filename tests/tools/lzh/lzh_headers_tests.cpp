// The LZH header walk and LHA t on archives whose later headers are
// damaged or cut, and on a level 2 header of 256 bytes (low size byte
// zero): every header is checked, and no member hides behind another.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"
#include "tools/lzh/lzh_archive.h"

namespace {

using tool_test::StoredMember;
using tool_test::ToolTest;

const StoredMember first = {"FIRST.TXT", "the first member\n"};
const StoredMember second = {"SECOND.COM", "the second member\n"};

struct Damage {
    std::string title;
    std::vector<int> levels;
    // Damages the second header, which starts at `at`.
    std::function<void(std::string& archive, size_t at, int level)> apply;
};

struct DamageAtLevel {
    Damage damage;
    int level = 0;
};

std::ostream& operator<<(std::ostream& out, const DamageAtLevel& c) {
    return out << c.damage.title << " level " << c.level;
}

const std::vector<Damage> damages = {
    {"checksum", {0, 1}, [](std::string& a, size_t at, int) { a[at + 1] ^= 0x21; }},
    {"header_crc", {2}, [](std::string& a, size_t at, int) { a[at + 27] ^= 0x21; }},
    {"method",
     {0, 1, 2},
     [](std::string& a, size_t at, int level) {
         a[at + 3] = 'x';
         if (level < 2) {
             a[at + 1] = static_cast<char>(a[at + 1] + 'l' - 'x'); // checksum still right
         }
     }},
    {"cut_in_the_header", {0, 1, 2}, [](std::string& a, size_t at, int) { a.resize(at + 12); }},
    {"cut_in_the_data", {0, 1, 2}, [](std::string& a, size_t, int) { a.resize(a.size() - 6); }},
    {"level_unknown", {2}, [](std::string& a, size_t at, int) { a[at + 20] = 7; }},
};

std::vector<DamageAtLevel> damage_cases() {
    std::vector<DamageAtLevel> cases;
    for (const Damage& damage : damages) {
        for (int level : damage.levels) {
            cases.push_back({damage, level});
        }
    }
    return cases;
}

std::string damaged_archive(const DamageAtLevel& c) {
    std::string archive = tool_test::lzh_archive({first, second}, c.level);
    const size_t second_at = tool_test::lzh_archive({first}, c.level).size() - 1;
    c.damage.apply(archive, second_at, c.level);
    return archive;
}

class LzhDamage : public ToolTest, public ::testing::WithParamInterface<DamageAtLevel> {};

TEST_P(LzhDamage, TheWalkStopsAtTheDamagedHeader) {
    std::vector<tools::LzhMember> members;
    EXPECT_EQ(tools::read_lzh_members(damaged_archive(GetParam()), members), -1);
    ASSERT_EQ(members.size(), 1U);
    EXPECT_EQ(members[0].name, "FIRST.TXT");
}

// lhasa stops quietly at such a header and answers 0: the test must not.
TEST_P(LzhDamage, TheTestFails) {
    put("UP/BAD.LZH", damaged_archive(GetParam()));
    EXPECT_NE(adapter("LHA", {"t", "UP\\BAD.LZH"}).code, 0);
}

INSTANTIATE_TEST_SUITE_P(SecondHeader, LzhDamage, ::testing::ValuesIn(damage_cases()),
                         [](const ::testing::TestParamInfo<DamageAtLevel>& info) {
                             return info.param.damage.title + "_level" +
                                    std::to_string(info.param.level);
                         });

// A level 2 header of exactly 256 bytes has a zero low size byte, which a
// level 0 or 1 header would mean as the end mark.
std::vector<StoredMember> behind_a_256_byte_header() {
    StoredMember padded = first;
    padded.level2_header_size = 256;
    return {padded, second};
}

class Lzh256 : public ToolTest {};

TEST_F(Lzh256, TheWalkReadsTheMemberBehindIt) {
    const std::string archive = tool_test::lzh_archive(behind_a_256_byte_header(), 2);
    ASSERT_EQ(static_cast<unsigned char>(archive[0]), 0);
    ASSERT_EQ(static_cast<unsigned char>(archive[1]), 1);
    std::vector<tools::LzhMember> members;
    ASSERT_EQ(tools::read_lzh_members(archive, members), 0);
    ASSERT_EQ(members.size(), 2U);
    EXPECT_EQ(members[1].name, "SECOND.COM");
    EXPECT_EQ(members[1].original, second.data.size());
}

TEST_F(Lzh256, EveryMemberIsTestedAndExtracted) {
    put("UP/PAD.LZH", tool_test::lzh_archive(behind_a_256_byte_header(), 2));
    ASSERT_NE(host("/usr/bin/lhasa", {"l", at("UP/PAD.LZH")}).out.find("SECOND.COM"),
              std::string::npos);
    EXPECT_EQ(adapter("LHA", {"t", "UP\\PAD.LZH"}).code, 0);
    EXPECT_EQ(adapter("LHA", {"e", "UP\\PAD.LZH", "WORK\\"}).code, 0);
    EXPECT_EQ(work_files(), (std::vector<std::pair<std::string, std::string>>{
                                {"FIRST.TXT", first.data}, {"SECOND.COM", second.data}}));
}

// Removing an ad keeps every other member, those behind the long header
// included.
TEST_F(Lzh256, AdRemovalKeepsTheMembersBehindIt) {
    std::vector<StoredMember> members = behind_a_256_byte_header();
    members.push_back({"BBS.AD", "call our board\n"});
    put("UP/PAD.LZH", tool_test::lzh_archive(members, 2));
    put("KRO-SCAN.ADS", "BBS.AD\r\n");
    EXPECT_EQ(adapter("LHA", {"d", "UP\\PAD.LZH"}, "KRO-SCAN.ADS").code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/PAD.LZH")),
              tool_test::lzh_archive({members[0], members[1]}, 2));
}

// The long header further in: a walk that takes its zero low byte for the
// end mark would write back only the members before it.
TEST_F(Lzh256, AdRemovalKeepsEveryMemberWhenTheLongHeaderIsALaterOne) {
    StoredMember padded = second;
    padded.level2_header_size = 256;
    const std::vector<StoredMember> members = {
        first, padded, {"BBS.AD", "call our board\n"}, {"LAST.TXT", "the last one\n"}};
    put("UP/PAD.LZH", tool_test::lzh_archive(members, 2));
    put("KRO-SCAN.ADS", "BBS.AD\r\n");
    EXPECT_EQ(adapter("LHA", {"d", "UP\\PAD.LZH"}, "KRO-SCAN.ADS").code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/PAD.LZH")),
              tool_test::lzh_archive({members[0], members[1], members[3]}, 2));
}

} // namespace
