// ZOO through the built adapter, on archives of the tests' own writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"
#include "tools/zoo/lsar_listing.h"

namespace {

using tool_test::ToolTest;

class ZooTool : public ToolTest {
  protected:
    void make_zoo(const std::string& relative,
                  const std::vector<tool_test::StoredMember>& members) {
        put(relative, tool_test::zoo_archive(members));
    }
};

TEST_F(ZooTool, TestPassesOnlyARealIntactZooArchive) {
    make_zoo("UP/GAME.ZOO", {{"GAME.EXE", "game\n", "-lh5-"}, {"BBS.AD", "call our board\n"}});
    EXPECT_EQ(adapter("ZOO", {"-test", "UP\\GAME.ZOO"}).code, 0);
    kro_test::copy_file(at("UP/GAME.ZOO"), at("UP/BAD.ZOO"), 0644);
    patch("UP/BAD.ZOO", "call our board", "call our bored");
    EXPECT_NE(adapter("ZOO", {"-test", "UP\\BAD.ZOO"}).code, 0);
    EXPECT_EQ(adapter("ZOO", {"-test", "UP\\NONE.ZOO"}).code, 255);
    // A ZIP archive named .ZOO is not a ZOO archive, though lsar reads it.
    put("UP/src/GAME.EXE", "game\n");
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../ZIP.ZOO", "GAME.EXE"}, "UP/src").code, 0);
    EXPECT_EQ(adapter("ZOO", {"-test", "UP\\ZIP.ZOO"}).code, 255);
}

TEST_F(ZooTool, ExtractionKeepsEveryMemberAndStaysInside) {
    make_zoo("UP/EVIL.ZOO", {{"GAME.EXE", "game\n"},
                             {"sub/GAME.EXE", "second game\n", "-lh5-"},
                             {"..\\..\\x", "backslashes\n"},
                             {"../../y", "dotdot\n"},
                             {"/abs/z", "absolute\n"}});
    put("WORK/GAME.EXE", "was here\n");
    std::vector<std::string> before = tree();
    EXPECT_EQ(adapter("ZOO", {"-e", "UP\\EVIL.ZOO", "WORK\\"}).code, 0);
    EXPECT_EQ(kro_test::read_file(at("WORK/GAME.EXE")), "was here\n");
    EXPECT_TRUE(work_is_plain());
    const std::vector<std::string> contents = work_contents();
    EXPECT_EQ(contents, (std::vector<std::string>{"absolute\n", "backslashes\n", "dotdot\n",
                                                  "game\n", "second game\n", "was here\n"}));
    for (const std::string& path : tree()) {
        bool old = std::find(before.begin(), before.end(), path) != before.end();
        EXPECT_TRUE(old || path.rfind("WORK/", 0) == 0) << "written outside: " << path;
    }
    EXPECT_EQ(kro_test::read_file(at("CANARY.TXT")), "canary\n");
}

TEST_F(ZooTool, ExtractionOfWhatIsNoZooArchiveFailsAndLeavesItForTheScanner) {
    put("UP/TEXT.ZOO", "just text\n");
    EXPECT_EQ(adapter("ZOO", {"-e", "UP\\TEXT.ZOO", "WORK\\"}).code, 255);
    EXPECT_EQ(work_files(),
              (std::vector<std::pair<std::string, std::string>>{{"TEXT.ZOO", "just text\n"}}));
}

// The archive's own chain of entries is walked to its closing entry: one
// cut short or pointing back fails the test, whatever lsar makes of it.
TEST_F(ZooTool, TestWalksTheWholeDirectory) {
    const std::string archive =
        tool_test::zoo_archive({{"GAME.EXE", "game\n"}, {"BBS.AD", "call our board\n"}});
    put("UP/CUT.ZOO", archive.substr(0, archive.size() - 30));
    EXPECT_NE(adapter("ZOO", {"-test", "UP\\CUT.ZOO"}).code, 0);
    std::string looped = archive;
    const size_t second = looped.find("BBS.AD") - 38; // the second entry's start
    looped[second + 6] = '\x22';                      // its next entry: back to the first
    looped[second + 7] = '\0';
    looped[second + 8] = '\0';
    looped[second + 9] = '\0';
    put("UP/LOOP.ZOO", looped);
    EXPECT_NE(adapter("ZOO", {"-test", "UP\\LOOP.ZOO"}).code, 0);
}

// An entry marked deleted is still in the directory: lsar lists it and
// unar extracts it, so a caller gets it out as easily as any other. It is
// a member like the others: tested, extracted and scanned.
TEST_F(ZooTool, AnEntryMarkedDeletedIsAMemberLikeTheOthers) {
    tool_test::StoredMember gone{"VIRUS.COM", tool_test::eicar()};
    gone.deleted = true;
    make_zoo("UP/GAME.ZOO", {{"GAME.EXE", "game\n"}, gone});
    ASSERT_NE(host("/usr/bin/lsar", {"-j", at("UP/GAME.ZOO")}).out.find("\"ZooIsDeleted\": 1"),
              std::string::npos);
    EXPECT_EQ(adapter("ZOO", {"-test", "UP\\GAME.ZOO"}).code, 0);
    EXPECT_EQ(adapter("ZOO", {"-e", "UP\\GAME.ZOO", "WORK\\"}).code, 0);
    EXPECT_FALSE(uncertified());
    EXPECT_EQ(work_files(), (std::vector<std::pair<std::string, std::string>>{
                                {"GAME.EXE", "game\n"}, {"VIRUS.COM", tool_test::eicar()}}));
    EXPECT_EQ(adapter("SCAN", {"/NOMEM", "/NOPAUSE", "/NOBREAK", "WORK\\*.*"}).code, 1);
}

// lsar's listing is held only up to a cap: an archive whose listing runs
// past it fails its test and leaves its extraction uncertified, while one
// of hundreds of members of the longest names ZOO stores (a name and a
// directory of 254 characters each) stays well inside it.
struct LongListing {
    const char* label;
    size_t members;
    char fill;    // the names' characters (lsar writes a control character as six bytes)
    bool extract; // else the test command
    bool passes;
};

std::ostream& operator<<(std::ostream& out, const LongListing& c) {
    return out << c.label;
}

class ZooListingCap : public ToolTest, public ::testing::WithParamInterface<LongListing> {};

TEST_P(ZooListingCap, ListsOnlyWhatTheCapHolds) {
    const LongListing& c = GetParam();
    std::vector<tool_test::StoredMember> members;
    for (size_t i = 0; i < c.members; ++i) {
        const std::string id = std::to_string(i);
        const std::string longest(254 - id.size(), c.fill);
        members.push_back({longest + id + "/" + longest + id, ""});
    }
    put("UP/LONG.ZOO", tool_test::zoo_archive(members));
    const size_t listed = host("/usr/bin/lsar", {"-j", at("UP/LONG.ZOO")}).out.size();
    ASSERT_EQ(listed < tools::lsar_listing_cap, c.passes) << listed << " bytes of listing";
    if (!c.extract) {
        const tool_test::Ran ran = adapter("ZOO", {"-test", "UP\\LONG.ZOO"});
        EXPECT_EQ(ran.code, c.passes ? 0 : 255);
        EXPECT_EQ(ran.err.find("lsar's listing runs past") == std::string::npos, c.passes);
        return;
    }
    EXPECT_EQ(adapter("ZOO", {"-e", "UP\\LONG.ZOO", "WORK\\"}).code, c.passes ? 0 : 255);
    std::string reasons;
    EXPECT_EQ(uncertified(&reasons), !c.passes);
    EXPECT_EQ(reasons.find("lsar's listing runs past") == std::string::npos, c.passes) << reasons;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZooListingCap,
    ::testing::Values(LongListing{"hundreds_of_the_longest_names", 999, '\x01', false, true},
                      LongListing{"test_past_the_cap", 3000, '\x01', false, false},
                      LongListing{"test_past_the_cap_in_letters", 4500, 'n', false, false},
                      LongListing{"extraction_past_the_cap", 3000, '\x01', true, false}),
    [](const ::testing::TestParamInfo<LongListing>& info) { return info.param.label; });

} // namespace
