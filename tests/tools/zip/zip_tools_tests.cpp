// PKUNZIP and PKZIP through the built adapters, on archives made by zip.

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include "platform/dos/paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/tool_fixture.h"
#include "tools/extract/uncertified_note.h"
#include "tools/zip/zip_comment.h"

namespace {

using tool_test::ToolTest;

class ZipTools : public ToolTest {
  protected:
    // UP/GAME.ZIP holding GAME.EXE, BBS.AD and ads/Other.Ad, stored.
    void make_game_zip() {
        put("UP/src/GAME.EXE", "game\n");
        put("UP/src/BBS.AD", "call our board\n");
        put("UP/src/ads/Other.Ad", "and theirs\n");
        ASSERT_EQ(host("/usr/bin/zip",
                       {"-q", "-0", "../GAME.ZIP", "GAME.EXE", "BBS.AD", "ads/Other.Ad"}, "UP/src")
                      .code,
                  0);
    }
    std::string members(const std::string& zip) {
        return host("/usr/bin/unzip", {"-Z1", at(zip)}).out;
    }
};

TEST_F(ZipTools, TestPassesDamagedMissingAndNoArchiveFail) {
    make_game_zip();
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "UP\\GAME.ZIP"}).code, 0);
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "up/game.zip"}).code, 0);
    kro_test::copy_file(at("UP/GAME.ZIP"), at("UP/BAD.ZIP"), 0644);
    patch("UP/BAD.ZIP", "call our board", "call our bored");
    EXPECT_NE(adapter("PKUNZIP", {"-t", "UP\\BAD.ZIP"}).code, 0);
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "UP\\NONE.ZIP"}).code, 255);
    put("UP/TEXT.ZIP", "just text, no archive\n");
    EXPECT_NE(adapter("PKUNZIP", {"-t", "UP\\TEXT.ZIP"}).code, 0);
}

// unzip answers 1 for a warning after which every check passed: a
// self-extractor's stub in front of the archive, an archive with no
// member. Those are intact archives, and they can be stamped and cleared.
TEST_F(ZipTools, WarningsOfIntactArchivesPass) {
    make_game_zip();
    put("UP/GAME.EXE",
        std::string("MZ") + std::string(3000, '\x90') + kro_test::read_file(at("UP/GAME.ZIP")));
    put("UP/EMPTY.ZIP", kro_test::zip_archive({}));
    ASSERT_EQ(host("/usr/bin/unzip", {"-tqq", at("UP/GAME.EXE")}).code, 1);
    ASSERT_EQ(host("/usr/bin/unzip", {"-tqq", at("UP/EMPTY.ZIP")}).code, 1);
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "UP\\GAME.EXE"}).code, 0);
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "UP\\EMPTY.ZIP"}).code, 0);

    put("KRO-SCAN.CMT", "Checked by our board\r\n");
    EXPECT_EQ(adapter("PKZIP", {"-kz", "UP\\GAME.EXE"}, "KRO-SCAN.CMT").code, 0);
    EXPECT_EQ(adapter("PKZIP", {"-kz", "UP\\EMPTY.ZIP"}, "KRO-SCAN.CMT").code, 0);
    std::string stored;
    ASSERT_EQ(tools::get_zip_comment(at("UP/GAME.EXE"), stored), 0);
    EXPECT_EQ(stored, "Checked by our board\r\n");

    // Ads come out of a self-extractor whose offsets do not count its stub
    // as out of any other (zip itself refuses one).
    put("KRO-SCAN.ADS", "BBS.AD\r\n");
    EXPECT_EQ(adapter("PKZIP", {"-kd", "UP\\GAME.EXE", "@KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(members("UP/GAME.EXE"), "GAME.EXE\nads/Other.Ad\n");
    EXPECT_EQ(adapter("PKZIP", {"-kd", "UP\\EMPTY.ZIP", "@KRO-SCAN.ADS"}).code, 0);
}

TEST_F(ZipTools, PathsGoThroughTheDriveMapping) {
    make_game_zip();
    std::string drive = "KROSCAN_DRIVE_C=" + dir_.path();
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "C:\\UP\\GAME.ZIP"}, "", {drive}).code, 0);
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "C:\\UP\\GAME.ZIP", "C:\\WORK\\"}, "", {drive}).code, 0);
    EXPECT_EQ(work_files().size(), 3U);
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "D:\\UP\\GAME.ZIP"}, "", {drive}).code, 255);
}

// The system only ever sees 8.3 names: a long host name reaches the
// adapter as its alias.
TEST_F(ZipTools, ALongNameIsFoundThroughItsAlias) {
    make_game_zip();
    ASSERT_EQ(rename(at("UP/GAME.ZIP").c_str(), at("UP/Game Collection 1996.zip").c_str()), 0);
    char alias[64] = {};
    ASSERT_EQ(dos::dos_name_of(at("UP").c_str(), "Game Collection 1996.zip", alias, sizeof alias),
              0);
    EXPECT_NE(std::string(alias), "Game Collection 1996.zip");
    EXPECT_EQ(adapter("PKUNZIP", {"-t", std::string("UP\\") + alias}).code, 0);
    EXPECT_EQ(adapter("PKUNZIP", {"-o", std::string("up/") + alias, "work"}).code, 0);
    EXPECT_EQ(work_files().size(), 3U);
}

TEST_F(ZipTools, ExtractionFlattensAndNeverReplacesAFile) {
    // a/GAME.EXE infected, b/GAME.EXE clean, and a GAME.EXE already there:
    // all three must be in the work directory afterwards.
    put("UP/src/a/GAME.EXE", "infected\n");
    put("UP/src/b/GAME.EXE", "clean\n");
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../TWO.ZIP", "a/GAME.EXE", "b/GAME.EXE"}, "UP/src").code,
              0);
    put("WORK/GAME.EXE", "was here\n");
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "UP\\TWO.ZIP", "WORK\\"}).code, 0);
    auto files = work_files();
    ASSERT_EQ(files.size(), 3U);
    EXPECT_EQ(files[0], (std::pair<std::string, std::string>{"GAME.EXE", "was here\n"}));
    std::vector<std::string> contents = {files[1].second, files[2].second};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"clean\n", "infected\n"}));
    for (size_t i = 1; i < files.size(); ++i) {
        EXPECT_EQ(files[i].first.substr(files[i].first.size() - 4), ".EXE") << files[i].first;
    }
}

TEST_F(ZipTools, EscapingNamesAndSymlinksStayInside) {
    kro_test::make_directory(at("UP/src"));
    put("UP/src/AA/AA/x", "dotdot\n");
    put("UP/src/Aabs/y", "absolute\n");
    put("UP/src/AA\\AA\\z", "backslashes\n");
    ASSERT_EQ(symlink(at("CANARY.TXT").c_str(), at("UP/src/LINK").c_str()), 0);
    ASSERT_EQ(host("/usr/bin/zip",
                   {"-q", "-y", "../EVIL.ZIP", "AA/AA/x", "Aabs/y", "AA\\AA\\z", "LINK"}, "UP/src")
                  .code,
              0);
    patch("UP/EVIL.ZIP", "AA/AA/x", "../../x");
    patch("UP/EVIL.ZIP", "Aabs/y", "/abs/y");
    patch("UP/EVIL.ZIP", "AA\\AA\\z", "..\\..\\z");
    kro_test::remove_tree(at("UP/src"));
    std::vector<std::string> before = tree();
    adapter("PKUNZIP", {"-o", "UP\\EVIL.ZIP", "WORK\\"});
    EXPECT_EQ(kro_test::read_file(at("CANARY.TXT")), "canary\n");
    EXPECT_TRUE(work_is_plain());
    std::vector<std::string> after = tree();
    for (const std::string& path : after) {
        bool old = std::find(before.begin(), before.end(), path) != before.end();
        EXPECT_TRUE(old || path.rfind("WORK/", 0) == 0) << "written outside: " << path;
        EXPECT_EQ(path.find(".kro-stage"), std::string::npos) << path;
    }
    // The link member comes out as the file a DOS tool writes: its data,
    // the path it pointed to, which reaches the scan like any member.
    EXPECT_FALSE(uncertified());
    const std::vector<std::string> contents = work_contents();
    std::vector<std::string> expected = {"absolute\n", "backslashes\n", "dotdot\n",
                                         at("CANARY.TXT")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
}

// What unzip cannot open (here: a member without its password) must not
// simply be missing from the scan: the extraction stays noted as not
// certified, and the archive itself goes in beside the members that came
// out, so that ClamAV can still name a virus in it.
TEST_F(ZipTools, AnArchiveNotWhollyExtractedIsLeftForTheScanner) {
    put("UP/src/SECRET.EXE", "hidden program\n");
    put("UP/src/PLAIN.TXT", "plain\n");
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "pw", "../LOCKED.ZIP", "SECRET.EXE"}, "UP/src").code, 0);
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../LOCKED.ZIP", "PLAIN.TXT"}, "UP/src").code, 0);
    EXPECT_NE(adapter("PKUNZIP", {"-o", "UP\\LOCKED.ZIP", "WORK\\"}).code, 0);
    auto files = work_files();
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(files[0].first, "LOCKED.ZIP");
    EXPECT_EQ(files[0].second, kro_test::read_file(at("UP/LOCKED.ZIP")));
    EXPECT_EQ(files[1], (std::pair<std::string, std::string>{"PLAIN.TXT", "plain\n"}));
    std::string reasons;
    EXPECT_TRUE(tools::uncertified_notes(at("WORK"), reasons));
    EXPECT_EQ(adapter("SCAN", {"/NOMEM", "/NOPAUSE", "/NOBREAK", "WORK\\*.*"}).code, 3);
}

// A link to the canary, then a regular member of the same name: nothing
// may be written through the link.
TEST_F(ZipTools, NoMemberIsWrittenThroughALink) {
    ASSERT_EQ(symlink(at("CANARY.TXT").c_str(), at("UP/LINK").c_str()), 0);
    put("UP/LINQ", "overwritten\n");
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "-y", "EVIL.ZIP", "LINK", "LINQ"}, "UP").code, 0);
    patch("UP/EVIL.ZIP", "LINQ", "LINK");
    adapter("PKUNZIP", {"-o", "UP\\EVIL.ZIP", "WORK\\"});
    EXPECT_EQ(kro_test::read_file(at("CANARY.TXT")), "canary\n");
    EXPECT_TRUE(work_is_plain());
    bool found = false;
    for (const auto& file : work_files()) {
        found = found || file.second == "overwritten\n";
    }
    EXPECT_TRUE(found);
}

TEST_F(ZipTools, CommentFromStandardInputKeepsDotLinesAndTheDate) {
    make_game_zip();
    set_mtime("UP/GAME.ZIP", 1000000000);
    put("KRO-SCAN.CMT", "Checked by our board\r\n.\r\nCall 555-1234\r\n");
    EXPECT_EQ(adapter("PKZIP", {"-kz", "UP\\GAME.ZIP"}, "KRO-SCAN.CMT").code, 0);
    EXPECT_EQ(mtime("UP/GAME.ZIP"), 1000000000);
    std::string stored;
    ASSERT_EQ(tools::get_zip_comment(at("UP/GAME.ZIP"), stored), 0);
    EXPECT_EQ(stored, "Checked by our board\r\n.\r\nCall 555-1234\r\n");
    EXPECT_EQ(host("/usr/bin/unzip", {"-tqq", at("UP/GAME.ZIP")}).code, 0);
    put("UP/TEXT.ZIP", "no archive\n");
    EXPECT_EQ(adapter("PKZIP", {"-kz", "UP\\TEXT.ZIP"}, "KRO-SCAN.CMT").code, 255);
}

// The comment file's bytes are the comment, CR LF lines and all; a DOS
// end-of-file mark ends the text.
TEST_F(ZipTools, CommentKeepsTheFilesBytesUpToTheEndMark) {
    make_game_zip();
    put("KRO-SCAN.CMT", "\xb0\xb1 Board \xb2\r\n\r\nline\twith tab\r\n\x1a\x1a");
    EXPECT_EQ(adapter("PKZIP", {"-kz", "UP\\GAME.ZIP"}, "KRO-SCAN.CMT").code, 0);
    std::string stored;
    ASSERT_EQ(tools::get_zip_comment(at("UP/GAME.ZIP"), stored), 0);
    EXPECT_EQ(stored, "\xb0\xb1 Board \xb2\r\n\r\nline\twith tab\r\n");
}

// The rewritten archive is made under a name of its own: a file that holds
// the name a fixed choice would take is neither in the way nor lost.
TEST_F(ZipTools, CommentLeavesAFileNamedLikeATemporaryAlone) {
    make_game_zip();
    put("UP/GAME.ZIP.kro-new", "another caller's upload\n");
    put("KRO-SCAN.CMT", "Checked by our board\r\n");
    EXPECT_EQ(adapter("PKZIP", {"-kz", "UP\\GAME.ZIP"}, "KRO-SCAN.CMT").code, 0);
    EXPECT_NE(host("/usr/bin/unzip", {"-z", at("UP/GAME.ZIP")}).out.find("Checked by our board"),
              std::string::npos);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.ZIP.kro-new")), "another caller's upload\n");
    EXPECT_EQ(tool_test::entries(at("UP")).size(), 3U); // src, GAME.ZIP and that file
}

TEST_F(ZipTools, BriefListingNamesOnlyTheListedMembers) {
    make_game_zip();
    put("KRO-SCAN.ADS", "bbs.ad\r\nOTHER.AD\r\nNOTHERE.TXT\r\n");
    tool_test::Ran listed = adapter("PKZIP", {"-vb", "UP\\GAME.ZIP", "@KRO-SCAN.ADS"});
    EXPECT_EQ(listed.code, 0);
    const std::string& out = listed.out;
    size_t header = out.find(" Length  Method   Size  Ratio   Date    Time   Name");
    size_t footer = out.find("\n ------          ------  ---            ");
    ASSERT_NE(header, std::string::npos) << out;
    ASSERT_NE(footer, std::string::npos) << out;
    std::string entries = out.substr(out.find('\n', out.find('\n', header) + 1) + 1);
    entries = entries.substr(0, entries.find(" ------          ------"));
    EXPECT_NE(entries.find("BBS.AD\r\n"), std::string::npos) << entries;
    EXPECT_NE(entries.find("ads/Other.Ad\r\n"), std::string::npos) << entries;
    EXPECT_EQ(entries.find("GAME.EXE"), std::string::npos) << entries;
}

// No listed member in the archive: the header, its separator and at once
// the footer, which the system reads as "no ads".
TEST_F(ZipTools, BriefListingOfNoMemberIsHeaderSeparatorFooter) {
    make_game_zip();
    put("KRO-SCAN.ADS", "NOTHERE.TXT\r\n");
    tool_test::Ran listed = adapter("PKZIP", {"-vb", "UP\\GAME.ZIP", "@KRO-SCAN.ADS"});
    EXPECT_EQ(listed.code, 0);
    std::vector<std::string> lines;
    for (size_t start = 0; start < listed.out.size();) {
        size_t end = listed.out.find("\r\n", start);
        lines.push_back(listed.out.substr(start, end - start));
        start = end == std::string::npos ? listed.out.size() : end + 2;
    }
    ASSERT_GE(lines.size(), 3U) << listed.out;
    EXPECT_EQ(lines[0].substr(0, 51), " Length  Method   Size  Ratio   Date    Time   Name");
    EXPECT_EQ(lines[2].substr(0, 40), " ------          ------  ---            ");
}

TEST_F(ZipTools, DeletionRemovesTheAdsKeepsTheRestAndTheDate) {
    make_game_zip();
    set_mtime("UP/GAME.ZIP", 1000000000);
    put("KRO-SCAN.ADS", "bbs.ad\nother.ad\n");
    EXPECT_EQ(adapter("PKZIP", {"-kd", "UP\\GAME.ZIP", "@KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(members("UP/GAME.ZIP"), "GAME.EXE\n");
    EXPECT_EQ(mtime("UP/GAME.ZIP"), 1000000000);
}

TEST_F(ZipTools, DeletingAdsTheArchiveDoesNotHoldSucceedsUntouched) {
    make_game_zip();
    std::string before = kro_test::read_file(at("UP/GAME.ZIP"));
    put("KRO-SCAN.ADS", "NOTHERE.TXT\r\n");
    EXPECT_EQ(adapter("PKZIP", {"-kd", "UP\\GAME.ZIP", "@KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.ZIP")), before);
    EXPECT_EQ(adapter("PKZIP", {"-kd", "UP\\NONE.ZIP", "@KRO-SCAN.ADS"}).code, 255);
}

TEST(ZipComment, ReplacesAnExistingComment) {
    kro_test::TempDir dir("kro-zipcmt");
    kro_test::write_file(dir / "A.TXT", "a");
    tool_test::Launch launch;
    launch.cwd = dir.path();
    ASSERT_EQ(tool_test::run_host("/usr/bin/zip", {"-q", "A.ZIP", "A.TXT"}, launch).code, 0);
    ASSERT_EQ(tools::set_zip_comment(dir / "A.ZIP", "first comment, rather long"), 0);
    ASSERT_EQ(tools::set_zip_comment(dir / "A.ZIP", "second"), 0);
    std::string comment;
    ASSERT_EQ(tools::get_zip_comment(dir / "A.ZIP", comment), 0);
    EXPECT_EQ(comment, "second");
    EXPECT_EQ(tool_test::run_host("/usr/bin/unzip", {"-tqq", dir / "A.ZIP"}).code, 0);
}

} // namespace
