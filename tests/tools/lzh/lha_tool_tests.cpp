// LHA through the built adapter, on LZH archives of the tests' own writer
// (every header level) and ARC archives made by Debian's arc.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"

namespace {

using tool_test::StoredMember;
using tool_test::ToolTest;

// Each test puts an archive into the fixture's directory tree, runs the adapter's LHA command on
// it (t tests, e extracts, d deletes the names read from KRO-SCAN.ADS) and then checks the exit
// code and the files left behind. The LZH tests run once per header level and share these members,
// two of which have the same base name in different case and directory. The ARC tests need no
// level and build their archive with the host's arc. Where it helps, lhasa or arc gives a second
// opinion on the result.
const std::vector<StoredMember> game_members = {{"GAME.EXE", "game\n"},
                                                {"BBS.AD", "call our board\n"},
                                                {"ADS\\bbs.ad", "the other board\n"},
                                                {"README.TXT", "read me\n", "-lh5-"}};

class LhaTool : public ToolTest, public ::testing::WithParamInterface<int> {
  protected:
    void make_lzh(const std::string& relative, const std::vector<StoredMember>& members) {
        put(relative, tool_test::lzh_archive(members, GetParam()));
    }
    // The work directory's files, names in upper case: lhasa shows the
    // names of level 0 headers, DOS names, in lower case.
    std::vector<std::pair<std::string, std::string>> upper_work_files() {
        auto files = work_files();
        for (auto& file : files) {
            for (char& c : file.first) {
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            }
        }
        // Sorted again because the change of case can change the order: README.TXT sorts before
        // game.exe, but after GAME.EXE.
        std::sort(files.begin(), files.end());
        return files;
    }
    // Member names as lhasa lists them (in lower case: it shows the DOS
    // names of level 0 headers so), directories dropped.
    std::vector<std::string> listed(const std::string& relative) {
        std::string out = host("/usr/bin/lhasa", {"l", at(relative)}).out;
        std::vector<std::string> names;
        // lhasa prints the members between two lines of dashes. Both searches give the newline in
        // front of such a line, so rows start after the first line of dashes and end where `last`
        // points. With no such line, or just one, first equals last and the result is empty.
        size_t first = out.find("\n---");
        size_t last = out.rfind("\n---");
        for (size_t start = out.find('\n', first + 1) + 1; first != last && start < last;) {
            size_t end = out.find('\n', start);
            std::string line = out.substr(start, end - start);
            // The name is the last column, so it is what follows the last space; a member name
            // with a space in it would lose its first part here.
            std::string name = line.substr(line.rfind(' ') + 1);
            name = name.substr(name.find_last_of('/') + 1);
            for (char& c : name) {
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            }
            names.push_back(name);
            start = end + 1;
        }
        return names;
    }
};

TEST_P(LhaTool, TestPassesOnlyARealIntactLzhArchive) {
    make_lzh("UP/GAME.LZH", game_members);
    EXPECT_EQ(adapter("LHA", {"t", "UP\\GAME.LZH"}).code, 0);
    kro_test::copy_file(at("UP/GAME.LZH"), at("UP/BAD.LZH"), 0644);
    // Both texts have the same length, so sizes and headers stay right and only the member's data
    // no longer fits its checksum.
    patch("UP/BAD.LZH", "call our board", "call our bored");
    EXPECT_NE(adapter("LHA", {"t", "UP\\BAD.LZH"}).code, 0);
    EXPECT_EQ(adapter("LHA", {"t", "UP\\NONE.LZH"}).code, 255);
    put("UP/TEXT.LZH", "just some text, which lhasa alone would pass\n");
    // 255 is the answer for a file that is missing or no archive; for the damaged archive above
    // any code but 0 will do.
    EXPECT_EQ(adapter("LHA", {"t", "UP\\TEXT.LZH"}).code, 255);
}

TEST_P(LhaTool, ExtractionKeepsEveryMemberAndStaysInside) {
    std::vector<StoredMember> members = game_members;
    // Three ways out of the work directory: parent steps with slashes, the same with backslashes,
    // and an absolute path.
    members.push_back({"../../x", "dotdot\n"});
    members.push_back({"..\\..\\y", "backslashes\n"});
    members.push_back({"/abs/z", "absolute\n"});
    make_lzh("UP/EVIL.LZH", members);
    // Has the name of a member, so extraction must neither overwrite this file nor drop the
    // member.
    put("WORK/GAME.EXE", "was here\n");
    std::vector<std::string> before = tree();
    EXPECT_EQ(adapter("LHA", {"e", "UP\\EVIL.LZH", "WORK\\"}).code, 0);
    EXPECT_EQ(kro_test::read_file(at("WORK/GAME.EXE")), "was here\n");
    EXPECT_TRUE(work_is_plain());
    const std::vector<std::string> contents = work_contents();
    // Compares contents, not names, because members with equal names must land under different
    // ones. Seven members and the file already there make eight, both bbs.ad members among them.
    EXPECT_EQ(contents, (std::vector<std::string>{"absolute\n", "backslashes\n", "call our board\n",
                                                  "dotdot\n", "game\n", "read me\n",
                                                  "the other board\n", "was here\n"}));
    for (const std::string& path : tree()) {
        bool old = std::find(before.begin(), before.end(), path) != before.end();
        EXPECT_TRUE(old || path.rfind("WORK/", 0) == 0) << "written outside: " << path;
    }
    // The loop above sees only new paths; this catches a write into a file that was there before.
    EXPECT_EQ(kro_test::read_file(at("CANARY.TXT")), "canary\n");
}

TEST_P(LhaTool, DirectoryEntriesLeaveNothingBehind) {
    // -lhd- marks an entry without data: a directory, or with a | in the name a symbolic link and
    // its target. Neither may appear in the work directory, and GAME.EXE must come out without its
    // SUBDIR.
    make_lzh("UP/DIRS.LZH", {{"SUBDIR", "", "-lhd-"},
                             {"LINK|/abs/target", "", "-lhd-"},
                             {"SUBDIR\\GAME.EXE", "game\n"}});
    EXPECT_EQ(adapter("LHA", {"e", "UP\\DIRS.LZH", "WORK\\"}).code, 0);
    EXPECT_EQ(upper_work_files(),
              (std::vector<std::pair<std::string, std::string>>{{"GAME.EXE", "game\n"}}));
    EXPECT_TRUE(work_is_plain());
}

// The members before the damage come out; the archive itself goes in too,
// so that what could not be read is not simply missing from the scan.
TEST_P(LhaTool, ADamagedArchiveGivesWhatItCanAndItself) {
    std::string archive = tool_test::lzh_archive({game_members[0], game_members[3]}, GetParam());
    // One of the four bytes is the end mark, so the second member lacks its last three.
    archive.resize(archive.size() - 4); // the second member is cut short
    put("UP/CUT.LZH", archive);
    EXPECT_NE(adapter("LHA", {"e", "UP\\CUT.LZH", "WORK\\"}).code, 0);
    EXPECT_EQ(upper_work_files(), (std::vector<std::pair<std::string, std::string>>{
                                      {"CUT.LZH", archive}, {"GAME.EXE", "game\n"}}));
}

TEST_P(LhaTool, DeletionCutsTheNamedMembersAndKeepsTheRest) {
    make_lzh("UP/GAME.LZH", game_members);
    // One lower-case name without a directory has to match both BBS.AD and ADS\bbs.ad: case and
    // path are ignored.
    put("KRO-SCAN.ADS", "bbs.ad\r\n");
    EXPECT_EQ(adapter("LHA", {"d", "UP\\GAME.LZH"}, "KRO-SCAN.ADS").code, 0);
    // The result must equal, byte for byte, an archive written with only the two kept members, end
    // mark included.
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.LZH")),
              tool_test::lzh_archive({game_members[0], game_members[3]}, GetParam()));
    EXPECT_EQ(listed("UP/GAME.LZH"), (std::vector<std::string>{"game.exe", "readme.txt"}));
    EXPECT_EQ(host("/usr/bin/lhasa", {"t", at("UP/GAME.LZH")}).code, 0);
}

TEST_P(LhaTool, DeletionLeavesAFileNamedLikeATemporaryAlone) {
    make_lzh("UP/GAME.LZH", game_members);
    put("UP/GAME.LZH.kro-new", "another caller's upload\n");
    put("KRO-SCAN.ADS", "bbs.ad\r\n");
    EXPECT_EQ(adapter("LHA", {"d", "UP\\GAME.LZH"}, "KRO-SCAN.ADS").code, 0);
    EXPECT_EQ(listed("UP/GAME.LZH"), (std::vector<std::string>{"game.exe", "readme.txt"}));
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.LZH.kro-new")), "another caller's upload\n");
    // The archive and the neighbour's file, and no temporary of the adapter's own left over.
    EXPECT_EQ(tool_test::entries(at("UP")).size(), 2U);
}

TEST_P(LhaTool, DeletingAdsTheArchiveDoesNotHoldSucceedsUntouched) {
    make_lzh("UP/GAME.LZH", game_members);
    std::string before = kro_test::read_file(at("UP/GAME.LZH"));
    put("KRO-SCAN.ADS", "NOTHERE.TXT\r\n");
    EXPECT_EQ(adapter("LHA", {"d", "UP\\GAME.LZH"}, "KRO-SCAN.ADS").code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.LZH")), before);
}

INSTANTIATE_TEST_SUITE_P(Levels, LhaTool, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

class LhaOnArc : public ToolTest {
  protected:
    void make_arc() {
        put("UP/src/GAME.EXE", "game\n");
        put("UP/src/BBS.AD", "call our board\n");
        // Runs inside UP/src so that the members are stored without a path, and the archive lands
        // one level up. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(host("/usr/bin/arc", {"a", "../GAME.ARC", "GAME.EXE", "BBS.AD"}, "UP/src").code,
                  0);
    }
};

TEST_F(LhaOnArc, DeletionOnAnArcArchiveUsesArc) {
    make_arc();
    put("KRO-SCAN.ADS", "bbs.ad\r\n");
    EXPECT_EQ(adapter("LHA", {"d", "UP\\GAME.ARC"}, "KRO-SCAN.ADS").code, 0);
    // Lists the archive with arc itself, which also shows that it can still be read after the
    // deletion.
    std::string listing = host("/usr/bin/arc", {"l", at("UP/GAME.ARC")}).out;
    EXPECT_EQ(listing.find("BBS.AD"), std::string::npos) << listing;
    EXPECT_NE(listing.find("GAME.EXE"), std::string::npos) << listing;
}

TEST_F(LhaOnArc, DeletingAdsAnArcArchiveDoesNotHoldSucceedsUntouched) {
    make_arc();
    std::string before = kro_test::read_file(at("UP/GAME.ARC"));
    put("KRO-SCAN.ADS", "NOTHERE.TXT\r\n");
    EXPECT_EQ(adapter("LHA", {"d", "UP\\GAME.ARC"}, "KRO-SCAN.ADS").code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.ARC")), before);
    // Having nothing to delete succeeds, but a file that only has the .ARC name must still be
    // refused.
    put("UP/TEXT.ARC", "no archive at all\n");
    EXPECT_EQ(adapter("LHA", {"d", "UP\\TEXT.ARC"}, "KRO-SCAN.ADS").code, 255);
}

} // namespace
