// A board that lives deep in the host's tree (/srv/bbs/<long name>/...):
// its upload directory is far longer and deeper than the DOS fields hold.
// Through a drive mapped to that directory the upload is processed whole,
// by the real adapters; handed on as the host path itself it cannot be, and
// the run ends failed rather than passing what was never looked at.

#include <gtest/gtest.h>

#include <string>

#include "tests/hostile/hostile_board.h"
#include "tests/support/fake_tool.h"
#include "tests/support/zip_writer.h"

namespace hostile {
namespace {

using kro_test::make_directory;
using kro_test::write_file;
using kro_test::zip_archive;

constexpr char clean_text[] = "a clean text, nothing more\r\n";

// Twelve levels below the board, each a long name, over 200 characters.
std::string make_long_deep_directory(const std::string& root) {
    std::string host = root;
    for (int level = 1; level <= 12; ++level) {
        host += "/board-area-level-" + std::to_string(level);
        make_directory(host);
    }
    return host;
}

struct LongPathCase {
    const char* label;
    bool infected;
    int exit_status;
};

std::ostream& operator<<(std::ostream& out, const LongPathCase& c) {
    return out << c.label;
}

class LongBoardPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(LongBoardPath, DriveMappedUploadIsProcessedWhole) {
    const LongPathCase c = GetParam();
    HostileBoard hostile;
    hostile.use_recorded_adapters();
    const std::string deep = make_long_deep_directory(hostile.board().root());
    ASSERT_GT(deep.size() - hostile.board().root().size(), 200u);
    write_file(deep + "/GAME.ZIP", zip_archive({{"README.TXT", clean_text},
                                                {"GAME.EXE", c.infected ? eicar() : clean_text},
                                                {"BBS-AD.TXT", "call the other board\r\n"}}));

    const kro_test::RunResult result = hostile.run({"U:\\GAME.ZIP"}, {"KROSCAN_DRIVE_U=" + deep});

    expect_no_crash(result);
    const std::string log = hostile.board().log();
    EXPECT_EQ(result.exit_status, c.exit_status) << log << result.err;
    EXPECT_NE(log.find("(*) Passed Crc\r\n"), std::string::npos) << log;
    if (c.infected) {
        EXPECT_NE(log.find("      Virus Detected!!\r\n"), std::string::npos) << log;
    } else {
        EXPECT_NE(log.find("(*) Passed Virus Scan\r\n"), std::string::npos) << log;
    }
    EXPECT_NE(log.find("(*) Comment Added\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("BBS-AD.TXT"), std::string::npos) << log;
    EXPECT_EQ(log.find("Not Found"), std::string::npos) << log;
    // Every tool was handed the upload by its drive.
    for (const ToolCall& call : read_word_record(hostile.word_record())) {
        for (const std::string& word : call.words) {
            EXPECT_EQ(word.find("board-area"), std::string::npos) << call.tool << " " << word;
        }
    }
    EXPECT_EQ(work_entries_listed(hostile.board().path("WORK")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Uploads, LongBoardPath,
                         ::testing::Values(LongPathCase{"clean", false, 0},
                                           LongPathCase{"infected", true, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

// The same upload named by its host path: the argument is longer than the
// program holds, so no file is named; nothing is scanned, and the run says
// so with its status instead of passing.
TEST(LongBoardPathUnmapped, HostPathEndsTheRunFailed) {
    HostileBoard hostile;
    hostile.use_recorded_adapters();
    const std::string deep = make_long_deep_directory(hostile.board().root());
    write_file(deep + "/GAME.ZIP", zip_archive({{"README.TXT", clean_text}}));

    const kro_test::RunResult result = hostile.run({deep + "/GAME.ZIP"});

    expect_no_crash(result);
    const std::string log = hostile.board().log();
    EXPECT_EQ(result.exit_status, 7) << log;
    EXPECT_EQ(log.find("(*) Passed"), std::string::npos) << log;
    EXPECT_TRUE(read_word_record(hostile.word_record()).empty());
}

} // namespace
} // namespace hostile
