// The child runner: how a line becomes words, which route it takes, what
// it reports, and what the local screen and cursor go through.

#include <cstdlib>
#include <string>
#include <vector>

#include "host/child_runner.h"
#include "host/direct_video.h"
#include "host/multitasker.h"
#include "host/result_codes.h"
#include "output/report_log.h"
#include "platform/console/console.h"
#include "platform/pc/call_log.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/memory.h"
#include "session/session_file.h"
#include "tests/support/process_fixture.h"

namespace {

using process_test::Outcome;
using process_test::ProcessTest;

// Gives each test a work directory, a bin directory with small shell tools and a log of its own.
// What a tool was given is read from the record file, what the runner reported from the log.
class Runner : public ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        work = subdir("work");
        bin = subdir("bin");
        record = root + "/record.txt";
        // ARGS records its arguments; FAIL ends with the code it is given;
        // SHOW writes to its standard output.
        script(bin, "ARGS", "printf '%s|' \"$#\" \"$@\" >" + record);
        // It prints before it ends, so a redirected run has both an output and an exit code to
        // check.
        script(bin, "FAIL", "echo failing; exit \"$1\"");
        script(bin, "SHOW", "printf 'child text\\r\\n'");
        // The multitasker, the runner, the log and the session are global state, so they are reset
        // before and after each test to keep one case from deciding the next.
        reset_multitasker();
        reset_child_runner();
        reset_report_log();
        reset_session_info();
        // Drive L: stands for the test's root, so the DOS path L:\SYSOP.LOG set below ends up as
        // the file that log_text() reads.
        setenv("KROSCAN_DRIVE_L", root.c_str(), 1);
        std::snprintf(session_info.log_path, sizeof session_info.log_path, "L:\\SYSOP.LOG");
    }

    void TearDown() override {
        reset_report_log();
        reset_session_info();
        reset_multitasker();
        reset_child_runner();
        // The environment belongs to the whole test process, so the drive must not outlive the
        // test whose directory it names.
        unsetenv("KROSCAN_DRIVE_L");
        ProcessTest::TearDown();
    }

    // Runs `line` with the work directory current and bin on PATH.
    Outcome run(const std::string& line) {
        return in_child(work, bin, [&] {
            int16_t result = run_command(line.c_str());
            // The log is closed inside the run, so that its text is in the file by the time the
            // test reads it.
            close_log();
            return static_cast<int>(result);
        });
    }

    std::string log_text() const { return read_file(root + "/SYSOP.LOG"); }
    // A record that was never written reads as empty, which is how the refusal cases see that the
    // tool did not run.
    std::string recorded() const { return read_file(record); }

    std::string work;
    std::string bin;
    std::string record;
};

struct SplitCase {
    const char* label;
    std::string line;
    // A null pointer marks the longest line, whose expected text depends on command_copy_size and
    // is built in the test.
    const char* arguments; // what ARGS records: count, then each word
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) {
    return out << c.label;
}

// The count includes the program itself: words(3) gives "ARGS w1 w2".
std::string words(int count) {
    std::string line = "ARGS";
    for (int i = 1; i < count; ++i) {
        line += " w" + std::to_string(i);
    }
    return line;
}

// Each single space ends a word, so "a  b" has an empty word in the middle. Nineteen words are
// ARGS and 18 arguments. In the longest line, "ARGS " takes 5 characters and the x's
// command_copy_size - 6, together one less than the copy, which leaves room for the closing zero.
const SplitCase split_cases[] = {
    {"tool_line", "ARGS T C:\\UP\\GAME.ZIP", "2|T|C:\\UP\\GAME.ZIP|"},
    {"program_alone", "ARGS", "0|"},
    {"two_spaces_give_an_empty_word", "ARGS a  b", "3|a||b|"},
    {"trailing_space_gives_an_empty_last_word", "ARGS a ", "2|a||"},
    {"nineteen_words_fit", words(19),
     "18|w1|w2|w3|w4|w5|w6|w7|w8|w9|w10|w11|w12|w13|w14|w15|w16|w17|w18|"},
    {"longest_line_that_fits", "ARGS " + std::string(command_copy_size - 6, 'x'), nullptr},
};

// Runner already is a test fixture, so only the parameter interface is added; TestWithParam would
// bring in a second test base.
class RunnerSplit : public Runner, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(RunnerSplit, PassesTheWordsOfTheLine) {
    const SplitCase& c = GetParam();
    ASSERT_LT(c.line.size(), command_copy_size);
    EXPECT_EQ(run(c.line).result, 0);
    std::string expected = c.arguments != nullptr
                               ? std::string(c.arguments)
                               : "1|" + std::string(command_copy_size - 6, 'x') + "|";
    EXPECT_EQ(recorded(), expected);
    EXPECT_EQ(log_text(), "");
}

// The labels become parts of test names here, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RunnerSplit, ::testing::ValuesIn(split_cases),
                         [](const auto& info) { return std::string(info.param.label); });

struct RefusedCase {
    const char* label;
    std::string line;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
    return out << c.label;
}

// Each is just past a limit or far past it: 20 words where 19 fit, and 5 + (command_copy_size - 5)
// characters, which leave no room for the closing zero. The last has a redirection, to show that
// the interpreter route is no way round the limit.
const RefusedCase refused_cases[] = {
    {"twenty_words", words(20)},
    {"line_one_past_the_copy", "ARGS " + std::string(command_copy_size - 5, 'x')},
    {"line_far_too_long", "ARGS " + std::string(4000, 'y')},
    {"too_long_with_redirection", "ARGS " + std::string(600, 'z') + " >OUT.LST"},
};

class RunnerRefuses : public Runner, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RunnerRefuses, NeverCutsOrRunsTheLine) {
    pc::call_log_enable(true);
    Outcome out = run(GetParam().line);
    EXPECT_EQ(out.result, result_refused);
    EXPECT_EQ(recorded(), "") << "the tool must not run";
    EXPECT_EQ(read_file(work + "/OUT.LST"), "");
    // The report names only the first word, not the whole line, and is the same for too many words
    // as for too many characters.
    EXPECT_EQ(log_text(), "Command line too long: ARGS\r\n");
    EXPECT_EQ(console_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RunnerRefuses, ::testing::ValuesIn(refused_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Runner, DirectRouteGivesTheToolsExitCode) {
    EXPECT_EQ(run("FAIL 3").result, 3);
    EXPECT_EQ(run("FAIL 0").result, 0);
    EXPECT_EQ(log_text(), "");
}

TEST_F(Runner, InterpreterRouteGivesTheCommandsOwnResult) {
    // A redirection sign sends the line through the interpreter, and the 7 has to come through it
    // as the tool's own exit code.
    EXPECT_EQ(run("FAIL 7 >OUT.LST").result, 7);
    EXPECT_EQ(read_file(work + "/OUT.LST"), "failing\n");
    plain_file(work + "/IN.TXT", "in\r\n", 0644);
    EXPECT_EQ(run("FAIL 0 <IN.TXT").result, 0);
    // The sign needs no space before it: ARGS gets "x" as its one word, and the redirection is not
    // passed on.
    EXPECT_EQ(run("ARGS x>OUT.LST").result, 0);
    EXPECT_EQ(recorded(), "1|x|");
    EXPECT_EQ(log_text(), "");
}

// Unlike the direct route, which logs why a program did not start, this route leaves only the -1
// to tell of it.
TEST_F(Runner, InterpreterRouteThatCannotStartGivesMinusOneSilently) {
    EXPECT_EQ(run("NOSUCH a >OUT.LST").result, -1);
    // FAIL would have ended with 1, so the -1 shows that a missing input file keeps the tool from
    // running at all.
    EXPECT_EQ(run("FAIL 1 <MISSING.TXT").result, -1);
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(console_text(), "");
}

struct SpawnFailure {
    const char* label;
    const char* line;
    const char* log;
};

std::ostream& operator<<(std::ostream& out, const SpawnFailure& c) {
    return out << c.label;
}

// The texts are compared byte for byte: the "not found" report ends its lines with \n\r, the
// "Error" report with \r\n. Names are matched by case, so LOWER does not find the file lower, and
// a leading space counts as part of the name.
const SpawnFailure spawn_failures[] = {
    {"not_found", "NOSUCH T X.ARJ",
     "NOSUCH not found in current directory,\n\ror in any PATH directory.\n\r"},
    {"lower_case_only", "LOWER t X.LZH",
     "LOWER not found in current directory,\n\ror in any PATH directory.\n\r"},
    {"leading_space_is_part_of_the_name", " ARGS a",
     " ARGS not found in current directory,\n\ror in any PATH directory.\n\r"},
    {"not_executable", "PLAIN T X.ARJ", "Error #5 trying to spawn PLAIN\r\n"},
    {"no_program_inside", "JUNK", "Error #11 trying to spawn JUNK\r\n"},
};

class RunnerSpawnFailure : public Runner, public ::testing::WithParamInterface<SpawnFailure> {};

TEST_P(RunnerSpawnFailure, LogsTheReportAndShowsNothing) {
    script(bin, "lower", "exit 0");
    // PLAIN is found but lacks the execute permission, while JUNK may be executed but has nothing
    // the system can start; the two must give different error numbers.
    script(bin, "PLAIN", "exit 0", 0644);
    plain_file(bin + "/JUNK", "no interpreter line\n", 0755);
    EXPECT_EQ(run(GetParam().line).result, -1);
    EXPECT_EQ(log_text(), GetParam().log);
    EXPECT_EQ(console_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RunnerSpawnFailure, ::testing::ValuesIn(spawn_failures),
                         [](const auto& info) { return std::string(info.param.label); });

// The int 10h calls of the call log as (AH, AL, BH, BL, DX).
struct VideoCall {
    uint8_t ah, al, bh, bl;
    uint16_t dx;
    bool operator==(const VideoCall&) const = default;
};

// AX and BX are split into their halves, so AX 1201h becomes AH 12h and AL 01h. Calls of other
// interrupts are left out.
std::vector<VideoCall> video_calls() {
    std::vector<VideoCall> calls;
    for (const pc::CallRecord& r : pc::call_log()) {
        if (r.kind == pc::CallKind::interrupt && r.number == 0x10) {
            calls.push_back(
                {uint8_t(r.ax >> 8), uint8_t(r.ax), uint8_t(r.bx >> 8), uint8_t(r.bx), r.dx});
        }
    }
    return calls;
}

TEST_F(Runner, CursorIsPutBackAfterAChildThatPrinted) {
    host_multitasker = multitasker_desqview; // the child's text reaches the console
    set_cursor(5, 10);
    pc::call_log_enable(true);
    pc::call_log_clear();
    Outcome out = in_child(work, bin, [&] {
        int result = run_command("SHOW");
        std::vector<VideoCall> calls = video_calls();
        // The last video call has to set the cursor. DH is the row and DL the column, both counted
        // from 0, so row 5 and column 10 become 0409h.
        bool calls_ok = !calls.empty() && calls.back().ah == 0x02 && calls.back().dx == 0x0409;
        int row = 0, column = 0;
        get_cursor(row, column);
        return result == 0 && row == 5 && column == 10 && calls_ok ? 0 : 1;
    });
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(console_text(), "child text\r\n");
}

// Where the int 10h calls of one run differ from what plain DOS needs:
// 0 when they match, else 1 + the index of the first difference.
int first_difference(const std::vector<VideoCall>& got) {
    // In order: ask the video mode, read the cursor, switch video access off (AL 1), switch it on
    // again (AL 0), ask the mode, set the cursor. The last DX is row 3 and column 7 counted from
    // 0, 0206h.
    const std::vector<VideoCall> expected = {
        {0x0F, 0, 0, 0, 0},    {0x03, 0, 0, 0, 0}, {0x12, 1, 0, 0x32, 0},
        {0x12, 0, 0, 0x32, 0}, {0x0F, 0, 0, 0, 0}, {0x02, 0, 0, 0, 0x0206},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i >= got.size()) {
            return static_cast<int>(i) + 1;
        }
        // Only what each call asks with: AH always, AL and BL of the
        // switch, BH and DX of the cursor calls.
        const VideoCall& g = got[i];
        const VideoCall& e = expected[i];
        // Registers a call does not use may hold anything, so they are left out of the comparison;
        // otherwise a chance value in one would count as a difference.
        bool same = g.ah == e.ah && (g.ah != 0x12 || (g.al == e.al && g.bl == e.bl)) &&
                    ((g.ah != 0x02 && g.ah != 0x03) || g.bh == 0) && (g.ah != 0x02 || g.dx == e.dx);
        if (!same) {
            return static_cast<int>(i) + 1;
        }
    }
    // Calls beyond the six expected ones count as a difference too and give 7.
    return got.size() == expected.size() ? 0 : static_cast<int>(expected.size()) + 1;
}

TEST_F(Runner, PlainDosClosesVideoAccessAroundTheChild) {
    set_cursor(3, 7);
    pc::call_log_enable(true);
    pc::call_log_clear();
    Outcome out = in_child(work, bin, [&] {
        int result = run_command("FAIL 2");
        // -100 lies outside the 0 to 7 of first_difference, so a wrong exit code is not mistaken
        // for a wrong call.
        return result == 2 ? first_difference(video_calls()) : -100;
    });
    EXPECT_EQ(out.result, 0);
}

struct HoldCase {
    HostMultitasker multitasker;
    bool switches; // the BIOS switch is used (else the screen is saved)
};

std::ostream& operator<<(std::ostream& out, const HoldCase& c) {
    return out << "multitasker_" << c.multitasker;
}

const HoldCase hold_cases[] = {
    {0, true}, {1, false}, {2, true}, {3, true}, {4, true}, {5, true},
};

class RunnerHold : public Runner, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(RunnerHold, HoldsTheScreenTheWayTheHostNeeds) {
    host_multitasker = GetParam().multitasker;
    pc::call_log_enable(true);
    pc::call_log_clear();
    Outcome out = in_child(work, bin, [&] {
        int result = run_command("SHOW");
        int switch_on = 0, switch_off = 0, other = 0;
        for (const VideoCall& c : video_calls()) {
            if (c.ah == 0x12 && c.bl == 0x32) {
                (c.al == 1 ? switch_off : c.al == 0 ? switch_on : other)++;
            }
        }
        // With the switch, exactly one off and one on, so access is never left closed; without it,
        // no such call at all.
        bool ok = GetParam().switches ? switch_off == 1 && switch_on == 1 && other == 0
                                      : switch_off + switch_on + other == 0;
        return result == 0 && ok ? 0 : 1;
    });
    EXPECT_EQ(out.result, 0);
    // Only with the screen saved does the child's text reach the console.
    EXPECT_EQ(console_text().find("child text") != std::string::npos, !GetParam().switches);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunnerHold, ::testing::ValuesIn(hold_cases), [](const auto& info) {
    return "multitasker_" + std::to_string(info.param.multitasker);
});

TEST_F(Runner, DesqviewAloneGetsTheScreenBack) {
    host_multitasker = multitasker_desqview;
    console::puts("before the child");
    // 25 rows of 80 cells, each a character and its attribute: 25 * 80 * 2 = 4000 bytes.
    std::vector<uint8_t> before(4000), after(4000);
    save_screen_region(1, 1, 25, 80, before.data());
    // 1 begins the hold and 0 ends it. What is written in between must be gone afterwards, colours
    // included.
    hold_local_screen(1);
    console::puts("\r\nwritten while held\r\n");
    hold_local_screen(0);
    save_screen_region(1, 1, 25, 80, after.data());
    EXPECT_EQ(after, before);
}

TEST_F(Runner, TimeSliceIsGivenUpBeforeAndAfterTheChild) {
    host_multitasker = multitasker_windows;
    pc::call_log_enable(true);
    pc::call_log_clear();
    Outcome out = in_child(work, bin, [&] {
        int result = run_command("FAIL 0");
        // 2Fh AX 1680h, switch off, switch on, 2Fh AX 1680h.
        std::vector<int> order;
        for (const pc::CallRecord& r : pc::call_log()) {
            if (r.kind != pc::CallKind::interrupt) {
                continue;
            }
            if (r.number == 0x2F && r.ax == 0x1680) {
                order.push_back(0);
            } else if (r.number == 0x10 && (r.ax >> 8) == 0x12) {
                order.push_back(1);
            }
        }
        // The time slice is given up outside the stretch in which video access is closed: once
        // before the switch off and once after the switch on.
        return result == 0 && order == std::vector<int>{0, 1, 1, 0} ? 0 : 1;
    });
    EXPECT_EQ(out.result, 0);
}

} // namespace
