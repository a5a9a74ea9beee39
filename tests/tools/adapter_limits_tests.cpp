// What every adapter does at its edges: the time limits, its own and the
// upload's, bad command lines.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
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

namespace {

// The adapters of one upload share its time (KROSCAN_UPLOAD_TIMEOUT): the
// clock in the state directory of the run's work directory, which a run's
// adapters inherit open.
class UploadTime : public ToolTest {
  protected:
    void SetUp() override {
        put("UP/src/GAME.EXE", "a clean game\n");
        ASSERT_EQ(host("/usr/bin/zip", {"-q", "../GAME.ZIP", "GAME.EXE"}, "UP/src").code, 0);
        ASSERT_EQ(host("/usr/bin/arj", {"a", "-y", "../GAME.ARJ", "GAME.EXE"}, "UP/src").code, 0);
        put("UP/GAME.LZH", tool_test::lzh_archive({{"GAME.EXE", "a clean game\n"}}, 1));
        put("UP/GAME.ZOO", tool_test::zoo_archive({{"GAME.EXE", "a clean game\n"}}));
        put("UP/GAME.EXE", "a clean game\n");
        put("WORK/README.TXT", "a clean member\n");
    }
    // An adapter as a run of the program starts it for the upload.
    tool_test::Ran in_run(const std::string& tool, const std::vector<std::string>& words,
                          const std::vector<std::string>& env = {}) {
        tool_test::Launch launch;
        launch.cwd = dir_.path();
        launch.env = {"KROSCAN_CLAMAV_DB=" + tool_test::test_signatures()};
        launch.env.insert(launch.env.end(), env.begin(), env.end());
        launch.run_directory = at("WORK");
        return tool_test::run_adapter(tool, words, launch);
    }
    std::string clock() const { return kro_test::read_file(at("WORK/.kroscan/upload-start")); }
};

struct SpentCase {
    const char* label;
    const char* tool;
    std::vector<std::string> words;
    int code;  // what the adapter answers
    bool note; // an extraction's note is left
};

std::ostream& operator<<(std::ostream& out, const SpentCase& c) {
    return out << c.label;
}

class SpentUpload : public UploadTime, public ::testing::WithParamInterface<SpentCase> {};

// Past the upload's time nothing passes: a test fails, an extraction keeps
// its note, SCAN answers uncertified, even for files it would find clean.
TEST_P(SpentUpload, NothingPasses) {
    const SpentCase& c = GetParam();
    put("WORK/.kroscan/upload-start", "1\n"); // a second after the machine booted
    const tool_test::Ran ran = in_run(c.tool, c.words, {"KROSCAN_UPLOAD_TIMEOUT=1"});
    EXPECT_EQ(ran.code, c.code) << ran.err;
    EXPECT_EQ(uncertified(), c.note);
    EXPECT_NE(ran.err.find("KROSCAN_UPLOAD_TIMEOUT"), std::string::npos) << ran.err;
    EXPECT_FALSE(kro_test::file_exists(at("WORK/GAME.EXE")));
}

const std::vector<std::string> scan_options = {"/NOMEM", "/NOPAUSE", "/NOBREAK"};

std::vector<std::string> scan_words(const std::string& what) {
    std::vector<std::string> words = scan_options;
    words.push_back(what);
    return words;
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, SpentUpload,
    ::testing::Values(
        SpentCase{"zip_test", "PKUNZIP", {"-t", "UP\\GAME.ZIP"}, 255, false},
        SpentCase{"zip_extraction", "PKUNZIP", {"-o", "UP\\GAME.ZIP", "WORK\\"}, 255, true},
        SpentCase{"arj_test", "ARJ", {"T", "UP\\GAME.ARJ"}, 255, false},
        SpentCase{"arj_extraction", "ARJ", {"e", "-y", "UP\\GAME.ARJ", "WORK\\"}, 255, true},
        SpentCase{"lzh_test", "LHA", {"t", "UP\\GAME.LZH"}, 255, false},
        SpentCase{"lzh_extraction", "LHA", {"e", "UP\\GAME.LZH", "WORK\\"}, 255, true},
        SpentCase{"zoo_test", "ZOO", {"-test", "UP\\GAME.ZOO"}, 255, false},
        SpentCase{"zoo_extraction", "ZOO", {"-e", "UP\\GAME.ZOO", "WORK\\"}, 255, true},
        SpentCase{"scan_of_the_work_directory", "SCAN", scan_words("WORK\\*.*"), 3, false},
        SpentCase{"scan_in_place", "SCAN", scan_words("UP\\GAME.EXE"), 3, false}),
    [](const ::testing::TestParamInfo<SpentCase>& info) { return info.param.label; });

// The upload's own test comes first and starts the clock; its extraction
// keeps it, and what the upload's later adapters are left with is counted
// from it.
TEST_F(UploadTime, TheUploadsTestStartsTheClockTheLaterAdaptersShare) {
    EXPECT_EQ(in_run("ARJ", {"T", "UP\\GAME.ARJ"}).code, 0);
    const std::string started = clock();
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(in_run("ARJ", {"e", "-y", "UP\\GAME.ARJ", "WORK\\"}).code, 0);
    EXPECT_EQ(clock(), started);
    EXPECT_FALSE(uncertified());
    EXPECT_EQ(in_run("SCAN", scan_words("WORK\\*.*")).code, 0);
    EXPECT_EQ(clock(), started);
    // The same scan once the upload's time is behind it.
    put("WORK/.kroscan/upload-start", "1\n");
    put("WORK/OTHER.TXT", "not judged before\n");
    EXPECT_EQ(in_run("SCAN", scan_words("WORK\\*.*"), {"KROSCAN_UPLOAD_TIMEOUT=1"}).code, 3);
}

} // namespace
