// ARJ through the built adapter, on archives made by Debian's arj.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/support/archive_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"

namespace {

using tool_test::ToolTest;

// Renames a member of an ARJ archive in place (same length) and mends the
// header's CRC, as a hostile writer would: arj itself never stores such names.
void rename_arj_member(std::string& bytes, const std::string& from, const std::string& to) {
    size_t name_at = bytes.find(from + '\0');
    ASSERT_NE(name_at, std::string::npos) << from;
    size_t header = bytes.rfind("\x60\xea", name_at);
    ASSERT_NE(header, std::string::npos);
    bytes.replace(name_at, from.size(), to);
    size_t size = static_cast<unsigned char>(bytes[header + 2]) |
                  static_cast<unsigned char>(bytes[header + 3]) << 8;
    kro_test::set32(bytes, header + 4 + size, kro_test::crc32_of(bytes.substr(header + 4, size)));
}

class ArjTool : public ToolTest {
  protected:
    // UP/GAME.ARJ: GAME.EXE, BBS.AD, sub/bbs.ad, README.TXT, stored.
    void make_game_arj() {
        put("UP/src/GAME.EXE", "game\n");
        put("UP/src/BBS.AD", "call our board\n");
        put("UP/src/sub/bbs.ad", "call the other board\n");
        put("UP/src/README.TXT", "read me\n");
        ASSERT_EQ(host("/usr/bin/arj",
                       {"a", "-m0", "-y", "../GAME.ARJ", "GAME.EXE", "BBS.AD", "sub/bbs.ad",
                        "README.TXT"},
                       "UP/src")
                      .code,
                  0);
    }
    // The lines of arj's own listing between its separators.
    std::vector<std::string> listed(const std::string& archive) {
        std::string out = host("/usr/bin/arj", {"l", at(archive)}).out;
        std::vector<std::string> names;
        size_t first = out.find("------------ ");
        size_t last = out.rfind("------------ ");
        if (first == std::string::npos || first == last) {
            return names;
        }
        size_t at_line = out.find('\n', first) + 1;
        while (at_line < last) {
            size_t end = out.find('\n', at_line);
            std::string line = out.substr(at_line, end - at_line);
            names.push_back(line.substr(0, line.find(' ')));
            at_line = end + 1;
        }
        return names;
    }
};

TEST_F(ArjTool, TestPassesDamagedMissingAndNoArchiveFail) {
    make_game_arj();
    EXPECT_EQ(adapter("ARJ", {"T", "UP\\GAME.ARJ"}).code, 0);
    kro_test::copy_file(at("UP/GAME.ARJ"), at("UP/BAD.ARJ"), 0644);
    patch("UP/BAD.ARJ", "call our board", "call our bored");
    EXPECT_NE(adapter("ARJ", {"T", "UP\\BAD.ARJ"}).code, 0);
    EXPECT_EQ(adapter("ARJ", {"T", "UP\\NONE.ARJ"}).code, 255);
    put("UP/TEXT.ARJ", "just text\n");
    EXPECT_NE(adapter("ARJ", {"T", "UP\\TEXT.ARJ"}).code, 0);
}

TEST_F(ArjTool, ExtractionKeepsMembersThatShareANameAndWhatWasThere) {
    make_game_arj();
    put("WORK/README.TXT", "was here\n");
    EXPECT_EQ(adapter("ARJ", {"e", "-y", "UP\\GAME.ARJ", "WORK\\"}).code, 0);
    const std::vector<std::string> contents = work_contents();
    EXPECT_EQ(contents, (std::vector<std::string>{"call our board\n", "call the other board\n",
                                                  "game\n", "read me\n", "was here\n"}));
    EXPECT_EQ(kro_test::read_file(at("WORK/README.TXT")), "was here\n");
    EXPECT_TRUE(work_is_plain());
}

TEST_F(ArjTool, NamesThatClimbOutStayInside) {
    put("UP/src/AA/AA/x", "dotdot\n");
    put("UP/src/AAxAAxy", "backslashes\n");
    put("UP/src/Aabs/z", "absolute\n");
    ASSERT_EQ(host("/usr/bin/arj",
                   {"a", "-m0", "-y", "../EVIL.ARJ", "AA/AA/x", "AAxAAxy", "Aabs/z"}, "UP/src")
                  .code,
              0);
    std::string bytes = kro_test::read_file(at("UP/EVIL.ARJ"));
    rename_arj_member(bytes, "AA/AA/x", "../../x");
    rename_arj_member(bytes, "AAxAAxy", "..\\..\\y");
    rename_arj_member(bytes, "Aabs/z", "/abs/z");
    put("UP/EVIL.ARJ", bytes);
    kro_test::remove_tree(at("UP/src"));
    ASSERT_EQ(host("/usr/bin/arj", {"t", at("UP/EVIL.ARJ")}).code, 0);
    std::vector<std::string> before = tree();
    EXPECT_EQ(adapter("ARJ", {"e", "-y", "UP\\EVIL.ARJ", "WORK\\"}).code, 0);
    const std::vector<std::string> contents = work_contents();
    EXPECT_EQ(contents, (std::vector<std::string>{"absolute\n", "backslashes\n", "dotdot\n"}));
    for (const std::string& path : tree()) {
        bool old = std::find(before.begin(), before.end(), path) != before.end();
        EXPECT_TRUE(old || path.rfind("WORK/", 0) == 0) << "written outside: " << path;
    }
    EXPECT_TRUE(work_is_plain());
}

TEST_F(ArjTool, CommentIsStampedAndTheDateKept) {
    make_game_arj();
    set_mtime("UP/GAME.ARJ", 1000000000);
    put("TEXT/KRO-SCAN.CMT", "Checked by our board\r\n");
    EXPECT_EQ(adapter("ARJ", {"C", "-zTEXT\\KRO-SCAN.CMT", "UP\\GAME.ARJ"}).code, 0);
    EXPECT_EQ(mtime("UP/GAME.ARJ"), 1000000000);
    EXPECT_NE(host("/usr/bin/arj", {"l", at("UP/GAME.ARJ")}).out.find("Checked by our board"),
              std::string::npos);
    EXPECT_EQ(host("/usr/bin/arj", {"t", at("UP/GAME.ARJ")}).code, 0);
    EXPECT_EQ(adapter("ARJ", {"C", "-zTEXT\\NONE.CMT", "UP\\GAME.ARJ"}).code, 255);
}

TEST_F(ArjTool, ListingKeepsTheLinesTheSystemParses) {
    make_game_arj();
    put("KRO-SCAN.ADS", "bbs.ad\r\nNOTHERE.TXT\r\n");
    tool_test::Ran run = adapter("ARJ", {"l", "UP\\GAME.ARJ", "!KRO-SCAN.ADS"});
    EXPECT_EQ(run.code, 0);
    std::vector<std::string> lines;
    for (size_t start = 0; start < run.out.size();) {
        size_t end = run.out.find('\n', start);
        lines.push_back(run.out.substr(start, end - start));
        start = end == std::string::npos ? run.out.size() : end + 1;
    }
    auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.compare(0, 51, "Filename       Original Compressed Ratio DateTime m") == 0;
    });
    ASSERT_NE(header, lines.end()) << run.out;
    ASSERT_GE(lines.end() - header, 5);
    // Separator, the two entries, the footer.
    EXPECT_EQ(header[2].substr(0, 7), "BBS.AD ");
    EXPECT_EQ(header[3].substr(0, 7), "bbs.ad ");
    EXPECT_EQ(header[4].substr(0, 40), "------------ ---------- ---------- -----");
    // DOS line ends, as the DOS archiver wrote its listing.
    EXPECT_EQ(header[0].back(), '\r');
    EXPECT_EQ(header[4].back(), '\r');
}

TEST_F(ArjTool, DeletionRemovesTheAdsInAnyCaseAndDirectory) {
    make_game_arj();
    put("KRO-SCAN.ADS", "BBS.AD\r\n");
    EXPECT_EQ(adapter("ARJ", {"d", "UP\\GAME.ARJ", "!KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(listed("UP/GAME.ARJ"), (std::vector<std::string>{"GAME.EXE", "README.TXT"}));
    EXPECT_EQ(host("/usr/bin/arj", {"t", at("UP/GAME.ARJ")}).code, 0);
}

TEST_F(ArjTool, DeletingAdsTheArchiveDoesNotHoldSucceedsUntouched) {
    make_game_arj();
    std::string before = kro_test::read_file(at("UP/GAME.ARJ"));
    put("KRO-SCAN.ADS", "NOTHERE.TXT\r\n");
    EXPECT_EQ(adapter("ARJ", {"d", "UP\\GAME.ARJ", "!KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.ARJ")), before);
    tool_test::Ran run = adapter("ARJ", {"l", "UP\\GAME.ARJ", "!KRO-SCAN.ADS"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out.find("Filename       Original"), std::string::npos);
}

// A stub in front whose false header, with a bad CRC, reaches over the
// real main header and the first member: the archiver skips it (it finds
// the first header whose CRC holds), so must the adapter, or it numbers
// the members wrongly and the member after the hidden one never comes out.
TEST_F(ArjTool, FalseHeadersInFrontHideNoMember) {
    put("UP/src/FIRST.TXT", std::string("first\n\0\0", 8));
    put("UP/src/SECOND.COM", "second\n");
    ASSERT_EQ(
        host("/usr/bin/arj", {"a", "-m0", "-y", "../REAL.ARJ", "FIRST.TXT", "SECOND.COM"}, "UP/src")
            .code,
        0);
    const std::string real = kro_test::read_file(at("UP/REAL.ARJ"));
    const std::string front = tool_test::arj_false_front(real, 1);
    ASSERT_FALSE(front.empty());
    put("UP/STUB.ARJ", front + real);
    ASSERT_EQ(host("/usr/bin/arj", {"t", at("UP/STUB.ARJ")}).code, 0);
    ASSERT_EQ(listed("UP/STUB.ARJ"), (std::vector<std::string>{"FIRST.TXT", "SECOND.COM"}));
    EXPECT_EQ(adapter("ARJ", {"e", "-y", "UP\\STUB.ARJ", "WORK\\"}).code, 0);
    // The stub itself goes to the scanner as a file of its own.
    EXPECT_EQ(work_files(), (std::vector<std::pair<std::string, std::string>>{
                                {"FIRST.TXT", std::string("first\n\0\0", 8)},
                                {"SECOND.COM", "second\n"},
                                {"STUB.STB", front}}));
}

// Debian's arj puts a name longer than 12 characters on a line of its
// own; the listing handed back has one line per member all the same, the
// name followed by its figures, so that the report counts each member once.
TEST_F(ArjTool, ListingHasOneLinePerMemberForLongNamesToo) {
    put("UP/src/A-LONG-ADVERT-NAME.TXT", "call our board\n");
    put("UP/src/BBS.AD", "call the other board\n");
    put("UP/src/GAME.EXE", "game\n");
    ASSERT_EQ(
        host("/usr/bin/arj",
             {"a", "-m0", "-y", "../GAME.ARJ", "A-LONG-ADVERT-NAME.TXT", "BBS.AD", "GAME.EXE"},
             "UP/src")
            .code,
        0);
    put("KRO-SCAN.ADS", "A-LONG-ADVERT-NAME.TXT\r\nBBS.AD\r\n");
    ASSERT_NE(host("/usr/bin/arj", {"l", at("UP/GAME.ARJ")}).out.find("A-LONG-ADVERT-NAME.TXT \n"),
              std::string::npos)
        << "arj no longer puts a long name on a line of its own";
    tool_test::Ran run = adapter("ARJ", {"l", "UP\\GAME.ARJ", "!KRO-SCAN.ADS"});
    EXPECT_EQ(run.code, 0);
    std::vector<std::string> entries;
    int separators = 0;
    for (size_t start = 0; start < run.out.size();) {
        size_t end = run.out.find('\n', start);
        std::string line = run.out.substr(start, end - start);
        start = end == std::string::npos ? run.out.size() : end + 1;
        if (line.compare(0, 13, "------------ ") == 0) {
            ++separators;
        } else if (separators == 1) {
            entries.push_back(line);
        }
    }
    ASSERT_EQ(entries.size(), 2U) << run.out;
    EXPECT_EQ(entries[0].substr(0, 33), "A-LONG-ADVERT-NAME.TXT         15");
    EXPECT_EQ(entries[1].substr(0, 23), "BBS.AD               21");
    EXPECT_EQ(entries[0].back(), '\r');
}

// Comments are part of arj's own listing: an archive comment with lines of
// any kind above the columns, and a member's comment between its name and
// its figures. The listing still agrees with the headers.
TEST_F(ArjTool, CommentedArchivesAreTestedAndExtractedWhole) {
    make_game_arj();
    put("TEXT/BOARD.CMT", "------------ our board ----------\r\n001) not a member\r\n");
    ASSERT_EQ(
        host("/usr/bin/arj", {"c", at("UP/GAME.ARJ"), "-y", "-z" + at("TEXT/BOARD.CMT")}).code, 0);
    put("TEXT/GAME.CMT", "The best game\r\n001) of the year\r\n");
    ASSERT_EQ(host("/usr/bin/arj",
                   {"c", at("UP/GAME.ARJ"), "GAME.EXE", "-y", "-jz" + at("TEXT/GAME.CMT")})
                  .code,
              0);
    ASSERT_NE(host("/usr/bin/arj", {"v", at("UP/GAME.ARJ")}).out.find("our board"),
              std::string::npos);
    EXPECT_EQ(adapter("ARJ", {"T", "UP\\GAME.ARJ"}).code, 0);
    EXPECT_EQ(adapter("ARJ", {"e", "-y", "UP\\GAME.ARJ", "WORK\\"}).code, 0);
    EXPECT_FALSE(uncertified());
    EXPECT_EQ(work_files().size(), 4U);
}

// arj tests from the first header whose CRC holds, and so does the walk;
// a later header whose CRC is wrong fails the test.
TEST_F(ArjTool, TestWalksEveryHeader) {
    make_game_arj();
    const std::string real = kro_test::read_file(at("UP/GAME.ARJ"));
    put("UP/BAD.ARJ", tool_test::arj_bad_header_crc(real, 3));
    EXPECT_NE(adapter("ARJ", {"T", "UP\\BAD.ARJ"}).code, 0);
    put("UP/SFX.ARJ", std::string("MZ self-extractor stub\r\n") + real);
    EXPECT_EQ(adapter("ARJ", {"T", "UP\\SFX.ARJ"}).code, 0);
}

// Stamping and ad removal rewrite a copy, and the result keeps every
// member it should with its CRC.
TEST_F(ArjTool, StampingAndAdRemovalKeepTheOtherMembers) {
    make_game_arj();
    put("TEXT/KRO-SCAN.CMT", "Checked by our board\r\n");
    EXPECT_EQ(adapter("ARJ", {"C", "-zTEXT\\KRO-SCAN.CMT", "UP\\GAME.ARJ"}).code, 0);
    put("KRO-SCAN.ADS", "BBS.AD\r\n");
    EXPECT_EQ(adapter("ARJ", {"d", "UP\\GAME.ARJ", "!KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(listed("UP/GAME.ARJ"), (std::vector<std::string>{"GAME.EXE", "README.TXT"}));
    EXPECT_EQ(tool_test::entries(at("UP")), (std::vector<std::string>{"GAME.ARJ", "src"}));
    EXPECT_EQ(adapter("ARJ", {"e", "-y", "UP\\GAME.ARJ", "WORK\\"}).code, 0);
    EXPECT_FALSE(uncertified());
}

} // namespace
