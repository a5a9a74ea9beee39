#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/board_fixture.h"
#include "tests/support/program_runner.h"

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

// A run whose caller's end the test holds itself: the program's standard
// output and error go to files, the caller's socket stays with the test.
struct HeldCaller {
    pid_t pid = -1;
    int caller = -1; // the test's end of the caller's socket
};

HeldCaller start_with_held_caller(const RunSpec& spec, const std::string& out_path,
                                  bool small_buffer) {
    HeldCaller held;
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return held;
    }
    if (small_buffer) {
        int one = 1; // the kernel's least
        setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &one, sizeof one);
        setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &one, sizeof one);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], spec.caller_fd);
    posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
    posix_spawnattr_t attributes;
    init_spawn_attributes(attributes, true);
    std::vector<std::string> words = command_words(spec);
    std::vector<char*> argv = c_strings(words);
    std::vector<std::string> env = spec.environment;
    std::vector<char*> envp = c_strings(env);
    if (posix_spawn(&held.pid, spec.program.c_str(), &actions, &attributes, argv.data(),
                    envp.data()) != 0) {
        held.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pair[1]);
    held.caller = pair[0];
    return held;
}

// The exit code, or -1 when the run had to be killed at the deadline.
int wait_for_end(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return -1;
}

std::string take_all(int fd) {
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 0) <= 0) {
            return got;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return got;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
}

class HeldCallerTest : public BoardTest {
  protected:
    void put_gif_batch() {
        std::string list;
        for (int i = 1; i <= 25; ++i) {
            const std::string name = format("PIC%02d.GIF", i);
            put_upload(name, "GIF89a");
            list += "C:\\UP\\" + name + "\r\n";
        }
        write_file(upload("FILES.LST"), list);
    }
};

// A caller who stops reading fills the line; once it takes nothing for
// the limit the caller counts as gone, and the run ends as after a hang-up.
TEST_F(HeldCallerTest, CallerWhoStopsReadingIsAHangUp) {
    put_gif_batch();
    const RunResult normal = board.run({"-@C:\\UP\\FILES.LST"});
    ASSERT_EQ(normal.exit_status, 0) << normal.err;
    ASSERT_GT(normal.caller.size(), 6000u); // more than the least socket buffer holds
    remove_tree(board.sysop_log());

    RunSpec spec = board.run_spec({"-@C:\\UP\\FILES.LST"}, {"KROSCAN_LINE_STALL_S=1"});
    const std::string out_path = board.path("console.out");
    HeldCaller held = start_with_held_caller(spec, out_path, true);
    ASSERT_GT(held.pid, 0);
    EXPECT_EQ(wait_for_end(held.pid, 120), 0); // never read: still ends
    const std::string caller = take_all(held.caller);
    close(held.caller);
    EXPECT_LT(caller.size(), normal.caller.size());
    EXPECT_EQ(normal.caller.compare(0, caller.size(), caller), 0);
    // The console and the log are those of a run with a caller on line.
    EXPECT_EQ(read_file(out_path), normal.out);
    EXPECT_NE(board.log().find("passed"), std::string::npos);
}

// The status line of a step reaches the caller before its tool starts,
// not only at the line's end after the tool.
TEST_F(HeldCallerTest, StatusLineReachesTheCallerBeforeTheToolRuns) {
    put_upload("GAME.ZIP", "PK");
    const std::string started = board.path("started");
    const std::string go = board.path("go");
    write_fake_tool(board.tools(), "PKUNZIP", board.tool_record(), 0,
                    "if [ \"$1\" = -t ]; then : > " + shell_quote(started) +
                        "; i=0; while [ ! -e " + shell_quote(go) +
                        " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; fi");
    RunSpec spec = board.run_spec({"-S", "C:\\UP\\GAME.ZIP"});
    HeldCaller held = start_with_held_caller(spec, board.path("console.out"), false);
    ASSERT_GT(held.pid, 0);
    for (int i = 0; i < 600 && !file_exists(started); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(file_exists(started));
    const std::string before_tool = take_all(held.caller);
    write_file(go, "");
    EXPECT_EQ(wait_for_end(held.pid, 120), 0);
    close(held.caller);
    EXPECT_NE(before_tool.find("Testing"), std::string::npos) << before_tool;
    const size_t status_end = before_tool.rfind(" : ");
    ASSERT_NE(status_end, std::string::npos) << before_tool;
    EXPECT_EQ(before_tool.size(), status_end + 3); // all of it, and nothing of the result
}

// A raw telnet connection as the line: the caller's negotiation sent while
// the program runs is no key, and the caller sees the run as over fd:N.
TEST_F(HeldCallerTest, TelnetCallerSeesTheRun) {
    put_upload("PIC.GIF", "GIF89a");
    const RunResult normal = board.run({"C:\\UP\\PIC.GIF"});
    ASSERT_EQ(normal.exit_status, 0) << normal.err;
    remove_tree(board.sysop_log());
    RunSpec spec = board.run_spec({"C:\\UP\\PIC.GIF"}, {"KROSCAN_COM2=telnet:3"});
    HeldCaller held = start_with_held_caller(spec, board.path("console.out"), false);
    ASSERT_GT(held.pid, 0);
    const std::string negotiation = "\xFF\xFB\x18\xFF\xFD\x01\xFF\xFA\x1F\x01\x01\xFF\xF0";
    ASSERT_EQ(write(held.caller, negotiation.data(), negotiation.size()),
              static_cast<ssize_t>(negotiation.size()));
    EXPECT_EQ(wait_for_end(held.pid, 120), 0);
    const std::string caller = take_all(held.caller);
    close(held.caller);
    EXPECT_EQ(caller, normal.caller);
    EXPECT_EQ(read_file(board.path("console.out")), normal.out);
}

} // namespace
} // namespace kro_test
