// The local console in a real terminal: tmux runs this test binary in a
// pane that already holds shell output, and what the pane shows is read
// back. The terminal must show what the PC's screen shows, wherever the
// program starts and whatever the terminal's size.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

extern char** environ;

namespace {

constexpr char helper_marker[] = "KROSCAN_CONSOLE_HELPER";

// Runs `argv` (no shell) and returns its standard output and exit status.
int run(const std::vector<std::string>& words, std::string* out = nullptr) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without `out`, /dev/null: a tmux server started by the call would
    // otherwise hold the pipe open for as long as it runs.
    if (out != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& w : words) {
        argv.push_back(const_cast<char*>(w.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string got;
    char buffer[4096];
    ssize_t n = 0;
    while (failed == 0 && (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
        got.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_ends[0]);
    int status = 0;
    if (failed != 0 || waitpid(pid, &status, 0) < 0) {
        return -1;
    }
    if (out != nullptr) {
        *out = got;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string self_path() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

// The pane's lines, trailing blanks cut, trailing empty lines dropped.
std::vector<std::string> pane_lines(const std::string& capture) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= capture.size()) {
        size_t end = capture.find('\n', start);
        std::string line =
            capture.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

void set_cursor(uint8_t row, uint8_t column) {
    pc::Regs regs;
    regs.ax = 0x0200;
    regs.dx = static_cast<uint16_t>(row << 8 | column);
    pc::int86(0x10, regs);
}

void get_cursor(uint8_t& row, uint8_t& column) {
    pc::Regs regs;
    regs.ax = 0x0300;
    pc::int86(0x10, regs);
    row = static_cast<uint8_t>(regs.dx >> 8);
    column = static_cast<uint8_t>(regs.dx & 0xFF);
}

// What the program does around a tool: the cursor is read before the
// child and put back after it.
void step(const char* status, const char* result) {
    console::write(status, std::strlen(status));
    uint8_t row = 0;
    uint8_t column = 0;
    get_cursor(row, column);
    set_cursor(row, column);
    console::write(result, std::strlen(result));
}

// The program's side, run in the pane.
void console_session() {
    pc::boot();
    console::reset();
    console::puts(" Usage: KRO-SCAN [options] FileName|[-@ListFile]\n\n");
    console::puts("          -S : CRC And Virus Test\n");
    for (int i = 1; i <= 12; ++i) {
        char status[64];
        std::snprintf(status, sizeof status, "  Testing UPLOAD%02d.ZIP .... ", i);
        step(status, "Passed!\r\n");
    }
    console::write("Returning to the board\r\n", 24);
}

std::vector<std::string> expected_session_lines() {
    std::vector<std::string> lines = {" Usage: KRO-SCAN [options] FileName|[-@ListFile]", "",
                                      "          -S : CRC And Virus Test"};
    for (int i = 1; i <= 12; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "  Testing UPLOAD%02d.ZIP .... Passed!", i);
        lines.emplace_back(line);
    }
    lines.emplace_back("Returning to the board");
    return lines;
}

struct PaneCase {
    const char* name;
    int columns;
    int rows;
    int shell_lines; // already on the terminal when the program starts
};

void PrintTo(const PaneCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleInTerminal : public ::testing::TestWithParam<PaneCase> {};

TEST_P(ConsoleInTerminal, ShowsWhatThePcShows) {
    if (run({"tmux", "-V"}) != 0) {
        GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    }
    const PaneCase& c = GetParam();
    const std::string server = "kro-console-" + std::to_string(getpid()) + "-" + c.name;
    // The helper gets the pane as descriptor 3; the test framework's own
    // report goes to /dev/null, so only the program's side reaches the pane.
    const std::string command =
        "seq 1 " + std::to_string(c.shell_lines) + "; " + helper_marker + "=1 " + self_path() +
        " --gtest_also_run_disabled_tests --gtest_filter=ConsoleHelper.DISABLED_Session"
        " 3>&1 >/dev/null 2>&1; sleep 60";
    ASSERT_EQ(run({"tmux", "-L", server, "-f", "/dev/null", "new-session", "-d", "-x",
                   std::to_string(c.columns), "-y", std::to_string(c.rows), command}),
              0);
    std::string capture;
    std::vector<std::string> lines;
    const std::vector<std::string> expected = expected_session_lines();
    for (int i = 0; i < 200; ++i) {
        run({"tmux", "-L", server, "capture-pane", "-p", "-t", "0"}, &capture);
        lines = pane_lines(capture);
        if (!lines.empty() && lines.back().find("Returning to the board") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run({"tmux", "-L", server, "kill-server"});
    ASSERT_FALSE(lines.empty()) << capture;
    ASSERT_NE(lines.back().find("Returning to the board"), std::string::npos) << capture;
    // The pane ends in exactly the lines the PC's screen holds, in order,
    // with the shell's lines above them untouched.
    const size_t shown = std::min(expected.size(), lines.size());
    ASSERT_GE(lines.size(), shown);
    std::vector<std::string> tail(lines.end() - static_cast<std::ptrdiff_t>(shown), lines.end());
    std::vector<std::string> want(expected.end() - static_cast<std::ptrdiff_t>(shown),
                                  expected.end());
    EXPECT_EQ(tail, want) << capture;
    if (lines.size() > expected.size()) {
        // Above the program's lines: the last shell line, as it was.
        EXPECT_EQ(lines[lines.size() - expected.size() - 1], std::to_string(c.shell_lines))
            << capture;
    }
}

INSTANTIATE_TEST_SUITE_P(Panes, ConsoleInTerminal,
                         ::testing::Values(PaneCase{"started_low", 100, 40, 30},
                                           PaneCase{"started_at_the_top", 80, 25, 0},
                                           PaneCase{"short_terminal", 80, 12, 5},
                                           PaneCase{"narrow_terminal", 60, 20, 10},
                                           PaneCase{"tall_full_terminal", 120, 50, 60}),
                         [](const testing::TestParamInfo<PaneCase>& info) {
                             return std::string(info.param.name);
                         });

// Not a test of its own: the program's side, run inside the pane.
TEST(ConsoleHelper, DISABLED_Session) {
    if (std::getenv(helper_marker) == nullptr) {
        GTEST_SKIP() << "runs inside a tmux pane only";
    }
    int saved = dup(1);
    ASSERT_EQ(dup2(3, 1), 1);
    console_session();
    dup2(saved, 1);
    close(saved);
}

} // namespace
