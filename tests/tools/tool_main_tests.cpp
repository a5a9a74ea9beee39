// kro-tool as a program: started with its standard handles closed, it
// writes its listing into none of the files it opens.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/tools/tool_fixture.h"

namespace {

struct ClosedHandlesCase {
    const char* label;
    const char* tool;
    std::vector<std::string> words; // DOS paths below the test's directory
};

std::ostream& operator<<(std::ostream& out, const ClosedHandlesCase& c) {
    return out << c.label;
}

class ClosedHandles : public tool_test::ToolTest,
                      public ::testing::WithParamInterface<ClosedHandlesCase> {
  protected:
    // Every regular file below the test's directory with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> seen;
        for (const std::string& path : tree()) {
            seen[path] = kro_test::read_file(at(path));
        }
        return seen;
    }
};

TEST_P(ClosedHandles, ListingReachesNoFileTheToolOpens) {
    const ClosedHandlesCase& c = GetParam();
    put("UP/src/GAME.EXE", "a game\n");
    put("UP/src/BBS.AD", "call our board\n");
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../GAME.ZIP", "GAME.EXE", "BBS.AD"}, "UP/src").code, 0);
    ASSERT_EQ(host("/usr/bin/arj", {"a", "-y", "../GAME.ARJ", "GAME.EXE", "BBS.AD"}, "UP/src").code,
              0);
    put("KRO-SCAN.ADS", "BBS.AD\r\n");
    const std::map<std::string, std::string> before = files();

    tool_test::Launch launch;
    launch.cwd = dir_.path();
    launch.env = {"KROSCAN_TOOL_NOTES=" + at("NOTES.TXT")};
    launch.standard_handles_closed = true;
    const tool_test::Ran ran = tool_test::run_adapter(c.tool, c.words, launch);

    EXPECT_EQ(ran.code, 0);
    // Nothing was said (a note would be a failure), nothing was written.
    EXPECT_FALSE(kro_test::file_exists(at("NOTES.TXT"))) << kro_test::read_file(at("NOTES.TXT"));
    EXPECT_EQ(files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, ClosedHandles,
    ::testing::Values(
        ClosedHandlesCase{"zip_brief_listing", "PKZIP", {"-vb", "UP\\GAME.ZIP", "@KRO-SCAN.ADS"}},
        ClosedHandlesCase{"arj_listing", "ARJ", {"l", "UP\\GAME.ARJ", "!KRO-SCAN.ADS"}}),
    [](const ::testing::TestParamInfo<ClosedHandlesCase>& info) { return info.param.label; });

} // namespace
