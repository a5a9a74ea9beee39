#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/board_fixture.h"

namespace kro_test {
namespace {

// One GIF upload as each kind of caller sees it.
void gif_run(CallerModel& m, bool remote, bool console) {
    expect_banner(m, remote, console);
    expect_size_line(m, "Processing %-12.12s ", "PIC.GIF", 6);
    expect_step(m, "Scanning PIC.GIF for viruses");
    expect_pass(m, "Skipped!\r\n");
    expect_completed(m, "PIC.GIF", 6, 6);
    expect_closing(m, 1, 0);
}

struct CallerCase {
    const char* label;
    const char* ansi;    // session line 14
    const char* remote;  // session line 15
    bool link_on_stdout; // KROSCAN_COM2=stdio: the console moves to standard error
};

std::ostream& operator<<(std::ostream& out, const CallerCase& c) {
    return out << c.label;
}

class CallerKinds : public BoardTest, public ::testing::WithParamInterface<CallerCase> {};

TEST_P(CallerKinds, SeeWhatTheirTerminalTakes) {
    const CallerCase& c = GetParam();
    session.line(14) = c.ansi;
    session.line(15) = c.remote;
    board.write_session(session);
    put_upload("PIC.GIF", "GIF89a");
    std::vector<std::string> env;
    if (c.link_on_stdout) {
        env.push_back("KROSCAN_COM2=stdio");
    }

    RunSpec spec = board.run_spec({"C:\\UP\\PIC.GIF"}, env);
    spec.stdin_pipe = c.link_on_stdout; // the caller's side of a stdio link
    const RunResult run = run_program(spec);

    const bool remote = std::string(c.remote) == "1";
    const bool ansi = std::string(c.ansi) == "1";
    CallerModel caller(ansi);
    if (remote) {
        gif_run(caller, true, false);
    }
    CallerModel local(false); // not a terminal: the console's bytes alone
    gif_run(local, remote, true);
    EXPECT_EQ(c.link_on_stdout ? run.out : run.caller, caller.bytes);
    EXPECT_EQ(c.link_on_stdout ? run.err : run.out, local.bytes);
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CallerKinds,
                         ::testing::Values(CallerCase{"remote_ansi", "1", "1", false},
                                           CallerCase{"remote_plain", "0", "1", false},
                                           CallerCase{"local_ansi", "1", "0", false},
                                           CallerCase{"local_plain", "0", "0", false},
                                           CallerCase{"remote_on_stdio", "1", "1", true}),
                         [](const ::testing::TestParamInfo<CallerCase>& info) {
                             return info.param.label;
                         });

// A caller who hangs up: the rest of the run goes on at the console alone.
TEST_F(BoardTest, CallerGoneStillEndsTheRun) {
    put_upload("PIC.GIF", "GIF89a");
    RunSpec spec = board.run_spec({"C:\\UP\\PIC.GIF"});
    spec.caller_gone = true;
    const RunResult run = run_program(spec);
    EXPECT_EQ(run.caller, "");
    // The first byte finds the carrier gone, before the caller line.
    CallerModel local(false);
    gif_run(local, false, true);
    EXPECT_EQ(run.out, local.bytes);
    EXPECT_EQ(board.log(), log_upload_head("PIC.GIF") + "(*) Skipped Virus Scan\r\n" +
                               log_savings("PIC.GIF", 6, 6) + log_upload_tail());
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

} // namespace
} // namespace kro_test
