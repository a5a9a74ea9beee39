// ZOO through the built adapter, on archives of the tests' own writer.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"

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

} // namespace
