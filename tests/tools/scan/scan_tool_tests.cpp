// SCAN through the built adapter, with the shipped test signatures.

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"
#include "tools/extract/uncertified_note.h"

namespace {

using tool_test::ToolTest;

class ScanTool : public ToolTest {
  protected:
    static std::vector<std::string> scan_words(const std::string& path) {
        return {"/NOMEM", "/NOPAUSE", "/NOBREAK", path};
    }
};

TEST_F(ScanTool, CleanDirectoryIsZero) {
    put("WORK/GAME.EXE", "a clean program\n");
    put("WORK/README", "no extension\n");
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 0);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\GAME.EXE")).code, 0);
}

TEST_F(ScanTool, TheTestVirusIsFoundInTheDirectoryAndAsOneFile) {
    put("WORK/GAME.EXE", "a clean program\n");
    put("WORK/EICAR.COM", tool_test::eicar());
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
    EXPECT_EQ(adapter("SCAN", scan_words("work/eicar.com")).code, 1);
}

TEST_F(ScanTool, FileWithoutExtensionIsScannedByStarDotStar) {
    put("WORK/NOEXT", tool_test::eicar());
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
}

TEST_F(ScanTool, TheTestVirusIsFoundInsideNestedArchives) {
    put("UP/src/EICAR.COM", tool_test::eicar());
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "INNER.ZIP", "EICAR.COM"}, "UP/src").code, 0);
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../../WORK/OUTER.ZIP", "INNER.ZIP"}, "UP/src").code, 0);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
}

TEST_F(ScanTool, NoSignaturesMeansTheScanCouldNotFinish) {
    put("WORK/GAME.EXE", "a clean program\n");
    kro_test::make_directory(at("EMPTYDB"));
    EXPECT_EQ(
        adapter("SCAN", scan_words("WORK\\*.*"), "", {"KROSCAN_CLAMAV_DB=" + at("EMPTYDB")}).code,
        2);
    EXPECT_EQ(
        adapter("SCAN", scan_words("WORK\\*.*"), "", {"KROSCAN_CLAMAV_DB=" + at("NONE.HDB")}).code,
        2);
    // An empty work directory with no signatures is not "clean" either.
    kro_test::make_directory(at("EMPTY"));
    EXPECT_EQ(
        adapter("SCAN", scan_words("EMPTY\\*.*"), "", {"KROSCAN_CLAMAV_DB=" + at("EMPTYDB")}).code,
        2);
}

TEST_F(ScanTool, ADirectoryNamedAloneStandsForItsFiles) {
    put("WORK/GAME.EXE", "a clean program\n");
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\")).code, 0);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK")).code, 0);
    put("WORK/EICAR.COM", tool_test::eicar());
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\")).code, 1);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK")).code, 1);
}

TEST_F(ScanTool, MissingPathOrNoPathFails) {
    EXPECT_EQ(adapter("SCAN", scan_words("NOWHERE\\*.*")).code, 2);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\NONE.EXE")).code, 2);
    EXPECT_EQ(adapter("SCAN", {"/NOMEM"}).code, 2);
}

// A file the scanner could not look into is no virus, but it is not
// clean either: "Uncertified file".
TEST_F(ScanTool, AnEncryptedArchiveIsNotCleanButNoVirus) {
    put("UP/src/GAME.EXE", "a program\n");
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "secret", "../../WORK/LOCKED.ZIP", "GAME.EXE"}, "UP/src")
            .code,
        0);
    put("WORK/README.TXT", "clean\n");
    tool_test::Ran ran = adapter("SCAN", scan_words("WORK\\*.*"));
    EXPECT_EQ(ran.code, 3) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("Heuristics.Encrypted.Zip"), std::string::npos) << ran.out;
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\LOCKED.ZIP")).code, 3);
}

TEST_F(ScanTool, ArchivesNestedPastTheScannersDepthAreNotCleanButNoVirus) {
    put("UP/src/L0.TXT", "the innermost file\n");
    std::string inner = "L0.TXT";
    for (int level = 1; level <= 20; ++level) {
        std::string outer = "L" + std::to_string(level) + ".ZIP";
        ASSERT_EQ(host("/usr/bin/zip", {"-q", outer, inner}, "UP/src").code, 0);
        inner = outer;
    }
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../../WORK/DEEP.ZIP", inner}, "UP/src").code, 0);
    tool_test::Ran ran = adapter("SCAN", scan_words("WORK\\*.*"));
    EXPECT_EQ(ran.code, 3) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("Heuristics.Limits.Exceeded"), std::string::npos) << ran.out;
}

// A real signature outweighs what could not be looked into, in one
// archive as in two files.
TEST_F(ScanTool, TheVirusBesideAnEncryptedMemberIsAVirus) {
    put("UP/src/GAME.EXE", "a program\n");
    put("UP/src/EICAR.COM", tool_test::eicar());
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "pw", "../../WORK/MIXED.ZIP", "GAME.EXE"}, "UP/src").code,
        0);
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../../WORK/MIXED.ZIP", "EICAR.COM"}, "UP/src").code, 0);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "pw", "../../WORK/LOCKED.ZIP", "GAME.EXE"}, "UP/src")
            .code,
        0);
    put("WORK/VIRUS.COM", tool_test::eicar());
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
}

// An extraction that did not finish leaves a note in the work directory's
// state directory; the files that did come out may all be clean.
TEST_F(ScanTool, AnExtractionNotCertifiedCompleteIsUncertified) {
    put("WORK/GAME.EXE", "a clean program\n");
    std::string note;
    ASSERT_EQ(tools::open_uncertified_note(at("WORK"), at("UP/GAME.ZIP"), note), 0);
    tools::add_uncertified_reason(note, "LOST.EXE listed by the archiver, never extracted");
    tool_test::Ran ran = adapter("SCAN", scan_words("WORK\\*.*"));
    EXPECT_EQ(ran.code, 3);
    EXPECT_NE(ran.err.find("LOST.EXE listed by the archiver, never extracted"), std::string::npos)
        << ran.err;
    // A real signature is still a virus.
    put("WORK/EICAR.COM", tool_test::eicar());
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
    // Once the extraction is certified, the same files are judged alone.
    tools::withdraw_uncertified_note(note);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\GAME.EXE")).code, 0);
    ASSERT_EQ(unlink(at("WORK/EICAR.COM").c_str()), 0);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 0);
}

// clamscan's report, passed on by SCAN, names each file it was handed: a
// file judged clean earlier in the upload and unchanged is not handed over
// again; one that could not be certified, or a virus, is, every time.
TEST_F(ScanTool, ClamscanIsHandedOnlyWhatWasNotJudgedCleanBefore) {
    put("WORK/GAME.EXE", "a clean program\n");
    put("UP/src/GAME.EXE", "a program\n");
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "secret", "../../WORK/LOCKED.ZIP", "GAME.EXE"}, "UP/src")
            .code,
        0);
    tool_test::Ran first = adapter("SCAN", scan_words("WORK\\*.*"));
    EXPECT_EQ(first.code, 3);
    EXPECT_NE(first.out.find("GAME.EXE: OK"), std::string::npos) << first.out;
    tool_test::Ran second = adapter("SCAN", scan_words("WORK\\*.*"));
    EXPECT_EQ(second.code, 3);
    EXPECT_EQ(second.out.find("GAME.EXE: OK"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("LOCKED.ZIP: Heuristics.Encrypted.Zip FOUND"), std::string::npos)
        << second.out;
    ASSERT_EQ(unlink(at("WORK/LOCKED.ZIP").c_str()), 0);
    put("WORK/EICAR.COM", tool_test::eicar());
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
    tool_test::Ran again = adapter("SCAN", scan_words("WORK\\*.*"));
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.out.find("EICAR.COM: Kro.Test.EICAR.UNOFFICIAL FOUND"), std::string::npos)
        << again.out;
    EXPECT_EQ(again.out.find("GAME.EXE"), std::string::npos) << again.out;
    // Other signatures, another upload: the program empties the state
    // directory, and everything is judged afresh.
    kro_test::remove_tree(at("WORK/.kroscan"));
    EXPECT_NE(adapter("SCAN", scan_words("WORK\\*.*")).out.find("GAME.EXE: OK"), std::string::npos);
}

// More names than one command line holds (the kernel's limit is 2 MB of
// arguments) are a collection like any other.
TEST_F(ScanTool, AFolderOfMoreNamesThanACommandLineHoldsIsScannedWhole) {
    const std::string stem(220, 'n');
    for (int i = 0; i < 10000; ++i) {
        put("WORK/" + stem + std::to_string(i) + ".TXT", "clean\n");
    }
    tool_test::Ran ran = adapter("SCAN", scan_words("WORK\\*.*"));
    EXPECT_EQ(ran.code, 0) << ran.err;
    put("WORK/" + stem + ".COM", tool_test::eicar());
    kro_test::remove_tree(at("WORK/.kroscan"));
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
}

TEST_F(ScanTool, TheStateDirectoryIsNoFileToScan) {
    put("WORK/GAME.EXE", "a clean program\n");
    put("WORK/.kroscan/EICAR.COM", tool_test::eicar());
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 0);
}

} // namespace
