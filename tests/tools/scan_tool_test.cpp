// SCAN through the built adapter, with the shipped test signatures.

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"

namespace {

using tool_test::ToolTest;

class ScanTool : public ToolTest {
  protected:
    // The three switches are the same in each call, so a result differs only by the path, which is
    // passed on exactly as the test spells it.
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
    // The file on disk is WORK/EICAR.COM, so a 1 here also shows that the adapter resolves lower
    // case and a forward slash as DOS would.
    EXPECT_EQ(adapter("SCAN", scan_words("work/eicar.com")).code, 1);
}

TEST_F(ScanTool, FileWithoutExtensionIsScannedByStarDotStar) {
    put("WORK/NOEXT", tool_test::eicar());
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
}

// INNER.ZIP stays in UP/src and only OUTER.ZIP lands in WORK, so the finding has to come through
// two archive layers. The zip calls are asserted because a scan without the archive would test
// nothing.
TEST_F(ScanTool, TheTestVirusIsFoundInsideNestedArchives) {
    put("UP/src/EICAR.COM", tool_test::eicar());
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "INNER.ZIP", "EICAR.COM"}, "UP/src").code, 0);
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../../WORK/OUTER.ZIP", "INNER.ZIP"}, "UP/src").code, 0);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
}

TEST_F(ScanTool, NoSignaturesMeansTheScanCouldNotFinish) {
    put("WORK/GAME.EXE", "a clean program\n");
    kro_test::make_directory(at("EMPTYDB"));
    // Naming a database here keeps the fixture from adding the test signatures. An empty directory
    // and a path that does not exist both have to give 2, never the 0 of a finished scan.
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

TEST_F(ScanTool, MissingPathOrNoPathFails) {
    EXPECT_EQ(adapter("SCAN", scan_words("NOWHERE\\*.*")).code, 2);
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\NONE.EXE")).code, 2);
    EXPECT_EQ(adapter("SCAN", {"/NOMEM"}).code, 2);
}

TEST_F(ScanTool, AnEncryptedArchiveIsNotClean) {
    put("UP/src/GAME.EXE", "a program\n");
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "secret", "../../WORK/LOCKED.ZIP", "GAME.EXE"}, "UP/src")
            .code,
        0);
    // The member is harmless text, so the 1 comes from the encryption and not from a signature.
    EXPECT_EQ(adapter("SCAN", scan_words("WORK\\*.*")).code, 1);
}

} // namespace
