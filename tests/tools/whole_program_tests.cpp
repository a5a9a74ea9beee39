// The built program on a board with the real adapters: the EICAR test file
// found at every depth of nesting, and the ads really gone.

#include <gtest/gtest.h>

#include "tests/support/bbs_board.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/adapter_board.h"
#include "tests/tools/tool_harness.h"

namespace {

class WholeProgram : public tool_test::AdapterBoardTest {
  protected:
    kro_test::RunResult scan(const std::string& upload) {
        return board_.run({"-A", "C:\\UP\\" + upload},
                          {"KROSCAN_CLAMAV_DB=" + tool_test::test_signatures()});
    }
};

class EicarDepth : public WholeProgram, public ::testing::WithParamInterface<int> {};

// Depth 0 is a clean upload; depth N puts the test file N archives deep.
TEST_P(EicarDepth, FoundAtEveryDepthAndACleanUploadPasses) {
    int depth = GetParam();
    kro_test::write_file(board_.path("MAKE/GAME.EXE"), "a clean game\n");
    kro_test::write_file(board_.path("MAKE/BBS-AD.TXT"), "call the other board\n");
    std::string inner = depth == 0 ? "GAME.EXE" : "EICAR.COM";
    if (depth > 0) {
        kro_test::write_file(board_.path("MAKE/EICAR.COM"), tool_test::eicar());
    }
    for (int level = 1; level < depth; ++level) {
        std::string name = "LEVEL" + std::to_string(level) + ".ZIP";
        ASSERT_EQ(zip({"-q", name, inner}).code, 0);
        inner = name;
    }
    ASSERT_EQ(zip({"-q", "../UP/GAME.ZIP", inner, "GAME.EXE", "BBS-AD.TXT"}).code, 0);
    kro_test::RunResult run = scan("GAME.ZIP");
    std::string log = board_.log();
    if (depth == 0) {
        EXPECT_EQ(run.exit_status, 0) << log;
        EXPECT_NE(log.find("(*) Passed Virus Scan"), std::string::npos) << log;
    } else {
        EXPECT_EQ(run.exit_status, 2) << log;
        EXPECT_NE(log.find("      Virus Detected!!\r\n"), std::string::npos) << log;
    }
    // The ad went in either case; the game stayed.
    tool_test::Ran members =
        tool_test::run_host("/usr/bin/unzip", {"-Z1", board_.path("UP/GAME.ZIP")});
    EXPECT_EQ(members.out.find("BBS-AD.TXT"), std::string::npos) << members.out;
    EXPECT_NE(members.out.find("GAME.EXE"), std::string::npos) << members.out;
    EXPECT_NE(log.find("BBS-AD.TXT"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Depths, EicarDepth, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "depth" + std::to_string(info.param);
                         });

} // namespace
