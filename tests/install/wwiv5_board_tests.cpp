// What kro-install --check reads of a WWIV 5 board: the gfiles directory as
// WWIV makes it absolute for line 17 of the chain file, and the file areas
// uploads land in.

#include <gtest/gtest.h>

#include <string>

#include "install/wwiv5_board.h"
#include "tests/support/temp_dir.h"

namespace {

using kro_test::make_directory;
using kro_test::write_file;

// Each test gets a fresh root that has wwiv.ini and an empty data directory but neither
// config.json nor dirs.json. A test adds just the files it is about.
class Wwiv5BoardReading : public ::testing::Test {
  protected:
    void SetUp() override {
        make_directory(dir_ / "data");
        // Without this file read_wwiv5_board refuses the root, and the tests that expect 0 would
        // fail.
        write_file(dir_ / "wwiv.ini", "[WWIV]\n");
    }
    kro_test::TempDir dir_{"kro-wwiv5-board"};
};

// Relative paths are joined to the root, absolute ones are kept, and a slash at the end is
// dropped: "dloads/sysop/" becomes dloads/sysop below the root, "/mnt/cd/" becomes /mnt/cd.
TEST_F(Wwiv5BoardReading, TakesTheDirectoriesOfConfigJsonBelowTheRoot) {
    make_directory(dir_ / "text");
    write_file(dir_ / "config.json",
               R"({"config": {"gfilesdir": "text/", "datadir": "files/data"}})");
    make_directory(dir_ / "files");
    make_directory(dir_ / "files/data");
    // Placed under the configured datadir, not in the fixture's data directory, so the areas are
    // found only if that setting is followed.
    write_file(dir_ / "files/data/dirs.json",
               R"({"dirs": [{"name": "Sysop", "path": "dloads/sysop/", "mask": 0},
                            {"name": "CD", "path": "/mnt/cd/", "mask": 64},
                            {"name": "Misc", "path": "dloads/misc", "mask": 1}]})");
    Wwiv5Board board;
    std::string problem;
    ASSERT_EQ(read_wwiv5_board(dir_.path(), board, problem), 0) << problem;
    EXPECT_EQ(board.config_problem, "");
    EXPECT_EQ(board.gfiles, dir_ / "text");
    // Must stop the test on a wrong count, because the lines below index the areas.
    ASSERT_EQ(board.areas.size(), 3U);
    EXPECT_EQ(board.areas[0].name, "Sysop");
    EXPECT_EQ(board.areas[0].path, dir_ / "dloads/sysop");
    EXPECT_FALSE(board.areas[0].cd_rom);
    EXPECT_EQ(board.areas[1].path, "/mnt/cd");
    // Mask 64 sets cd_rom; masks 0 and 1 in the other two areas leave it false.
    EXPECT_TRUE(board.areas[1].cd_rom);
    EXPECT_EQ(board.areas[2].path, dir_ / "dloads/misc");
    EXPECT_FALSE(board.areas[2].cd_rom);
}

TEST_F(Wwiv5BoardReading, WithoutConfigJsonTakesWwivsDefaultsAndSaysSo) {
    Wwiv5Board board;
    std::string problem;
    // Missing configuration is no failure: the call still returns 0 and names both files in
    // config_problem.
    ASSERT_EQ(read_wwiv5_board(dir_.path(), board, problem), 0) << problem;
    EXPECT_EQ(board.gfiles, dir_ / "gfiles");
    EXPECT_NE(board.config_problem.find("config.json"), std::string::npos);
    EXPECT_NE(board.config_problem.find("dirs.json"), std::string::npos);
    EXPECT_TRUE(board.areas.empty());
}

TEST_F(Wwiv5BoardReading, AConfigThatIsNotJsonIsAProblemNotAGuess) {
    // The JSON breaks off before its closing braces. The gfilesdir value is already readable
    // there, yet it must not be used: gfiles falls back to the default.
    write_file(dir_ / "config.json", "{\"config\": {\"gfilesdir\": \"text\"");
    Wwiv5Board board;
    std::string problem;
    ASSERT_EQ(read_wwiv5_board(dir_.path(), board, problem), 0);
    EXPECT_NE(board.config_problem.find("config.json: not JSON"), std::string::npos)
        << board.config_problem;
    EXPECT_EQ(board.gfiles, dir_ / "gfiles");
}

TEST_F(Wwiv5BoardReading, ARootWithoutWwivIniIsNoBoard) {
    // A second directory is needed, since the fixture's own root already holds wwiv.ini.
    kro_test::TempDir empty("kro-not-a-board");
    Wwiv5Board board;
    std::string problem;
    // Here the call itself fails, and the reason goes to problem.
    EXPECT_EQ(read_wwiv5_board(empty.path(), board, problem), -1);
    EXPECT_NE(problem.find("wwiv.ini"), std::string::npos);
}

} // namespace
