#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/board_fixture.h"

namespace kro_test {
namespace {

const std::string usage_text = " Usage: KRO-SCAN [options] FileName|[-@ListFile]";

class Startup : public BoardTest {};

TEST_F(Startup, NoArgumentsShowsUsageOnTheConsoleOnly) {
    const RunResult run = board.run({});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.caller, "");
    CallerModel local(false);
    expect_banner(local, false, true);
    expect_usage(local);
    EXPECT_EQ(run.out, local.bytes);
    EXPECT_EQ(board.log(), "");
}

// The caller sees the banner's colours and nothing of the usage text.
TEST_F(Startup, OnlyOptionsEndsWithSeven) {
    const RunResult run = board.run({"-S"});
    CallerModel m;
    expect_banner(m, true);
    m.color(0);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(run.exit_status, 7) << run.err;
    CallerModel local(false);
    expect_banner(local, true, true);
    expect_usage(local);
    EXPECT_EQ(run.out, local.bytes);
    EXPECT_EQ(board.log(), "");
}

TEST_F(Startup, ArgumentEndingInABackslashEndsWithSeven) {
    const RunResult run = board.run({"C:\\UP\\"});
    EXPECT_EQ(run.exit_status, 7) << run.err;
    EXPECT_EQ(board.tool_calls(), "");
}

// DOS splits ".ZIP" into an extension and no base name: no file is named.
class NoBaseName : public BoardTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoBaseName, EndsWithSeven) {
    const RunResult run = board.run({GetParam()});
    EXPECT_EQ(run.exit_status, 7) << run.err;
    EXPECT_NE(run.out.find(usage_text), std::string::npos) << run.out;
    EXPECT_EQ(board.tool_calls(), "");
    EXPECT_EQ(board.log(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, NoBaseName,
                         ::testing::Values("C:\\UP\\.ZIP", ".ZIP", "-@C:\\UP\\.LST"));

TEST_F(Startup, OverLongArgumentEndsWithSeven) {
    const RunResult run = board.run({"C:\\UP\\" + std::string(200, 'A') + ".ZIP"});
    EXPECT_EQ(run.exit_status, 7) << run.err;
    EXPECT_NE(run.out.find(usage_text), std::string::npos) << run.out;
    EXPECT_EQ(board.tool_calls(), "");
}

// Nothing at all is touched before the session file has been read.
TEST_F(Startup, MissingSessionFileEndsWithOne) {
    remove_tree(board.path("CHAIN.TXT"));
    const long program_size = file_size(board.path("KRO-SCAN.EXE"));
    put_upload("GAME.ZIP", "x");

    const RunResult run = board.run({"C:\\UP\\GAME.ZIP"});

    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(run.out, "\nNo CHAIN.TXT File\n");
    EXPECT_EQ(run.caller, "");
    EXPECT_FALSE(file_exists(board.sysop_log()));
    EXPECT_FALSE(file_exists(board.path("WORK")));
    EXPECT_EQ(file_size(board.path("KRO-SCAN.EXE")), program_size);
    EXPECT_EQ(board.tool_calls(), "");
}

// Some BBS spawners start a door with its standard handles closed. The
// files the run opens (the session file, its work directory, the sysop
// log) must not take their numbers: the screen would be written into them.
TEST_F(Startup, ClosedStandardHandlesKeepTheScreenOutOfTheLog) {
    put_upload("GAME.ZIP", "a game");
    write_pkunzip();
    write_pkzip();
    RunSpec spec = board.run_spec({"C:\\UP\\GAME.ZIP"});
    spec.standard_handles_closed = true;

    const RunResult run = run_program(spec);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(board.log(), log_upload_head("GAME.ZIP") + "(*) Passed Crc\r\n" +
                               "(*) Passed Virus Scan\r\n" + "(*) Comment Added\r\n" +
                               log_zip_ads() + log_savings("GAME.ZIP", 6, 6) + log_upload_tail());
    // The caller, on a line of its own, still sees the whole run.
    CallerModel m;
    expect_banner(m, true);
    expect_size_line(m, "Processing %-12.12s ", "GAME.ZIP", 6);
    expect_step(m, "Testing GAME.ZIP for CRC errors");
    expect_pass(m, "Passed!\r\n");
    expect_step(m, "Scanning GAME.ZIP for viruses");
    expect_pass(m, "Passed!\r\n");
    m.color(m.slot.info);
    m.color(1);
    m.text("  Searching For Nested Archives         : ");
    m.text("None found \r\n");
    expect_step(m, "Adding BBS comment to GAME.ZIP");
    expect_pass(m, "Comment Added!\r\n");
    expect_zip_ads(m, "GAME.ZIP");
    expect_completed(m, "GAME.ZIP", 6, 6);
    expect_closing(m, 1, 0);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(read_file(upload("GAME.ZIP")), "a game");
}

struct InstanceCase {
    const char* label;
    const char* instance; // null: unset
    const char* session_file;
    const char* work_dir;
};

std::ostream& operator<<(std::ostream& out, const InstanceCase& c) {
    return out << c.label;
}

class Instance : public BoardTest, public ::testing::WithParamInterface<InstanceCase> {};

// Only the instance's own session file is there: the run finds it and
// names its work directory after the instance.
TEST_P(Instance, ReadsItsOwnSessionFile) {
    const InstanceCase& c = GetParam();
    remove_tree(board.path("CHAIN.TXT"));
    board.write_session(session, c.session_file);
    const std::vector<std::string> env = {c.instance == nullptr
                                              ? std::string("WWIV_INSTANCE")
                                              : std::string("WWIV_INSTANCE=") + c.instance};
    const RunResult run = board.run({}, env);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_TRUE(file_exists(board.path(c.work_dir))) << c.work_dir;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Instance,
    ::testing::Values(InstanceCase{"unset", nullptr, "CHAIN.TXT", "WORK"},
                      InstanceCase{"one", "1", "CHAIN.TXT", "WORK"},
                      InstanceCase{"two", "2", "CHAIN.002", "WORK2"},
                      InstanceCase{"twelve", "12", "CHAIN.012", "WORK12"},
                      InstanceCase{"text", "node", "CHAIN.TXT", "WORK"},
                      InstanceCase{"lower_case_file", nullptr, "chain.txt", "WORK"}),
    [](const ::testing::TestParamInfo<InstanceCase>& info) { return info.param.label; });

// Another instance's file does not stand in for the missing one.
struct WrongFileCase {
    const char* label;
    const char* instance; // null: unset
    const char* present;  // the only session file there
    const char* missing;  // the one the run looks for
};

std::ostream& operator<<(std::ostream& out, const WrongFileCase& c) {
    return out << c.label;
}

class WrongFile : public BoardTest, public ::testing::WithParamInterface<WrongFileCase> {};

TEST_P(WrongFile, EndsWithOneBeforeTouchingAnything) {
    const WrongFileCase& c = GetParam();
    remove_tree(board.path("CHAIN.TXT"));
    board.write_session(session, c.present);
    const std::vector<std::string> env = {c.instance == nullptr
                                              ? std::string("WWIV_INSTANCE")
                                              : std::string("WWIV_INSTANCE=") + c.instance};
    const RunResult run = board.run({"C:\\UP\\GAME.ZIP"}, env);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find(std::string("\nNo ") + c.missing + " File\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.caller, "");
    EXPECT_FALSE(file_exists(board.sysop_log()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongFile,
    ::testing::Values(WrongFileCase{"two_finds_only_txt", "2", "CHAIN.TXT", "CHAIN.002"},
                      WrongFileCase{"twelve_finds_only_002", "12", "CHAIN.002", "CHAIN.012"},
                      WrongFileCase{"unset_finds_only_002", nullptr, "CHAIN.002", "CHAIN.TXT"}),
    [](const ::testing::TestParamInfo<WrongFileCase>& info) { return info.param.label; });

} // namespace
} // namespace kro_test
