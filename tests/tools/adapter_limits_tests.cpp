// What every adapter does at its edges: the time limit, bad command lines.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"

namespace {

using tool_test::ToolTest;

// A FIFO with no writer keeps the archiver waiting at its open until the
// adapter's time limit stops it.
TEST_F(ToolTest, AToolPastTheTimeLimitIsStoppedAndTheAdapterFails) {
    ASSERT_EQ(mkfifo(at("UP/WAIT.ZIP").c_str(), 0644), 0);
    std::vector<std::string> limit = {"KROSCAN_TOOL_TIMEOUT=1"};
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "UP\\WAIT.ZIP"}, "", limit).code, 255);
}

TEST_F(ToolTest, ArchivesThatAreNoRegularFilesAreRefused) {
    ASSERT_EQ(mkfifo(at("UP/WAIT.LZH").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(at("UP/WAIT.ARJ").c_str(), 0644), 0);
    EXPECT_EQ(adapter("LHA", {"t", "UP\\WAIT.LZH"}).code, 255);
    EXPECT_EQ(adapter("ARJ", {"e", "-y", "UP\\WAIT.ARJ", "WORK\\"}).code, 255);
}

TEST_F(ToolTest, BadCommandLinesFail) {
    EXPECT_EQ(adapter("ARJ", {}).code, 255);
    EXPECT_EQ(adapter("ARJ", {"x", "UP\\NONE.ARJ"}).code, 255);
    EXPECT_EQ(adapter("PKZIP", {}).code, 255);
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "UP\\NONE.ZIP"}).code, 255);
    EXPECT_EQ(adapter("LHA", {"q"}).code, 255);
    EXPECT_EQ(adapter("ZOO", {}).code, 255);
    EXPECT_EQ(adapter("SCAN", {}).code, 2);
    EXPECT_EQ(tool_test::run_host(std::string(KROSCAN_TOOL_DIR) + "/kro-tool", {}).code, 255);
}

TEST_F(ToolTest, ExtractionIntoAMissingDirectoryFails) {
    put("UP/src/GAME.EXE", "game\n");
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../GAME.ZIP", "GAME.EXE"}, "UP/src").code, 0);
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "UP\\GAME.ZIP", "NOWHERE\\"}).code, 255);
}

} // namespace

namespace {

// A file argument that starts like an option is still a file to SCAN,
// whose own options start with "/".
TEST_F(ToolTest, ScanTakesANameThatLooksLikeAnOptionAsAName) {
    put("-V.COM", tool_test::eicar());
    EXPECT_EQ(adapter("SCAN", {"/NOMEM", "-V.COM"}).code, 1);
    put("-C.COM", "clean\n");
    EXPECT_EQ(adapter("SCAN", {"/NOMEM", "-C.COM"}).code, 0);
}

} // namespace
