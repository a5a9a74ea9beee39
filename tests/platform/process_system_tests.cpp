// The layer's own command interpreter: words, redirections, results.

#include <string>

#include <sys/stat.h>

#include "platform/dos/errors.h"
#include "platform/dos/process.h"
#include "tests/support/process_fixture.h"

namespace {

using process_test::Outcome;
using process_test::ProcessTest;

// Feeds command lines to dos::system and checks the result, the error number and the text left in
// files or on the console. SetUp lays out a work directory and three small tools, and run executes
// one line there through in_child, which hands back result and error together. Two tables drive
// accepted and refused lines through fixtures derived from this one; the other tests use it
// directly. The interpreter is expected to start one program by itself and to take shell
// characters as plain text.
class Interpreter : public ProcessTest {
  protected:
    void SetUp() override {
        // Must run first: the directories and scripts made below lie under the root of the base
        // fixture.
        ProcessTest::SetUp();
        work = subdir("work");
        bin = subdir("bin");
        // COPY copies standard input to standard output; ARGS lists its
        // arguments; FAIL ends with the exit code it is given.
        script(bin, "COPY", "cat");
        script(bin, "ARGS", "printf '%s|' \"$#\" \"$@\"");
        script(bin, "FAIL", "echo failing; exit \"$1\"");
        // The line ends in CR and LF so that a change of line ends on the way through COPY would
        // show.
        plain_file(work + "/IN.TXT", "comment text\r\n", 0644);
    }

    // Runs `line` with the work directory current and bin on PATH.
    Outcome run(const std::string& line) {
        return in_child(work, bin + ":/usr/bin:/bin", [&] { return dos::system(line.c_str()); });
    }

    std::string work;
    std::string bin;
};

struct RedirectCase {
    const char* label;
    const char* line;
    int result;
    const char* out_file; // in the work directory, null: look at the console
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const RedirectCase& c) {
    return out << c.label;
}

// ARGS prints its argument count first, so "2|a|b|" shows that neither the file name nor extra
// blanks became a word. The names in redirections follow DOS rules: SUB\OUT.LST reaches
// SUB/OUT.LST, and out.lst reaches the OUT.LST already there.
const RedirectCase redirect_cases[] = {
    {"input_joined", "COPY <IN.TXT", 0, nullptr, "comment text\r\n"},
    {"input_apart", "COPY < IN.TXT", 0, nullptr, "comment text\r\n"},
    {"output_joined", "ARGS a b >OUT.LST", 0, "OUT.LST", "2|a|b|"},
    {"output_apart", "ARGS a b > OUT.LST", 0, "OUT.LST", "2|a|b|"},
    {"output_inside_a_word", "ARGS a b>OUT.LST", 0, "OUT.LST", "2|a|b|"},
    {"both", "COPY<IN.TXT >OUT.LST", 0, "OUT.LST", "comment text\r\n"},
    {"both_apart", "COPY < IN.TXT > OUT.LST", 0, "OUT.LST", "comment text\r\n"},
    {"redirection_first", ">OUT.LST ARGS x", 0, "OUT.LST", "1|x|"},
    {"runs_of_spaces_separate_once", "ARGS  a   b >OUT.LST", 0, "OUT.LST", "2|a|b|"},
    {"dos_separators_in_the_path", "ARGS q >SUB\\OUT.LST", 0, "SUB/OUT.LST", "1|q|"},
    {"lower_case_dos_name", "ARGS z >out.lst", 0, "OUT.LST", "1|z|"},
    {"append", "ARGS y >>OLD.LST", 0, "OLD.LST", "old\n1|y|"},
    {"tool_result_comes_back", "FAIL 3 >OUT.LST", 3, "OUT.LST", "failing\n"},
    {"no_redirection_at_all", "FAIL 4", 4, nullptr, "failing\n"},
};

class InterpreterRedirect : public Interpreter,
                            public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(InterpreterRedirect, AppliesTheRedirections) {
    const RedirectCase& c = GetParam();
    // SUB is made beforehand because a redirection into a missing directory is refused.
    subdir("work/SUB");
    // Longer than any text the rows expect, so a file that was overwritten without being cut would
    // keep a visible tail. Only the append row uses OLD.LST, whose text must stay in front.
    plain_file(work + "/OUT.LST", "stale contents that must go away\n", 0644);
    plain_file(work + "/OLD.LST", "old\n", 0644);
    Outcome out = run(c.line);
    EXPECT_EQ(out.result, c.result);
    if (c.out_file != nullptr) {
        EXPECT_EQ(read_file(work + "/" + c.out_file), c.expected);
    } else {
        EXPECT_EQ(console_text(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpreterRedirect, ::testing::ValuesIn(redirect_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Interpreter, ErrorsStayOnTheConsoleWhenOutputIsRedirected) {
    script(bin, "BOTH", "echo to-file; echo to-console >&2");
    EXPECT_EQ(run("BOTH >OUT.LST").result, 0);
    EXPECT_EQ(read_file(work + "/OUT.LST"), "to-file\n");
    EXPECT_EQ(console_text(), "to-console\n");
}

TEST_F(Interpreter, CreatedFileFollowsTheUmask) {
    // The child inherits this mask. A new file asked for with 0666 ends up as 0640 once the bits
    // of 027 are taken away.
    mode_t old = umask(027);
    // EXPECT and not ASSERT, so that a failure still reaches the line that restores the mask.
    EXPECT_EQ(run("ARGS >NEW.LST").result, 0);
    umask(old);
    struct stat info {};
    ASSERT_EQ(stat((work + "/NEW.LST").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

struct RefusedCase {
    const char* label;
    const char* line;
    int error;
    const char* must_not_exist; // in the work directory, or null
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
    return out << c.label;
}

// Program names keep their case, unlike the files of a redirection: copy does not find COPY. A
// redirection without a file and an empty line count as not found.
const RefusedCase refused_cases[] = {
    {"input_missing", "COPY <MISSING.TXT >OUT.LST", dos::err_not_found, "OUT.LST"},
    {"output_directory_missing", "ARGS >NODIR\\OUT.LST", dos::err_path_not_found, nullptr},
    {"program_missing", "NOSUCH a >OUT.LST", dos::err_not_found, "OUT.LST"},
    {"lower_case_program", "copy <IN.TXT", dos::err_not_found, nullptr},
    {"redirection_without_file", "ARGS a >", dos::err_not_found, nullptr},
    {"empty_line", "", dos::err_not_found, nullptr},
};

class InterpreterRefuses : public Interpreter, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(InterpreterRefuses, GivesMinusOne) {
    const RefusedCase& c = GetParam();
    Outcome out = run(c.line);
    EXPECT_EQ(out.result, -1);
    if (c.error == dos::err_path_not_found) {
        // The path layer may count a missing directory as either.
        EXPECT_TRUE(out.error == dos::err_path_not_found || out.error == dos::err_not_found)
            << out.error;
    } else {
        EXPECT_EQ(out.error, c.error);
    }
    if (c.must_not_exist != nullptr) {
        // This suite makes no OUT.LST beforehand, so one found here was left by the refused line.
        struct stat info {};
        EXPECT_NE(stat((work + "/" + c.must_not_exist).c_str(), &info), 0);
    }
    // No tool may have run, and the interpreter itself prints no message; the caller gets only the
    // number.
    EXPECT_EQ(console_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpreterRefuses, ::testing::ValuesIn(refused_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Interpreter, NoCharacterReachesAShell) {
    // Every one of these would start a second program under a shell.
    EXPECT_EQ(run("ARGS a;FAIL 9 >OUT.LST").result, 0);
    // The semicolon stays inside the first word and 9 is the second, hence the count 2. Had FAIL
    // run, the result would be 9 and not 0.
    EXPECT_EQ(read_file(work + "/OUT.LST"), "2|a;FAIL|9|");
    EXPECT_EQ(run("ARGS $(FAIL) `FAIL` >OUT.LST").result, 0);
    // Both forms of command substitution arrive as they were written, one word each.
    EXPECT_EQ(read_file(work + "/OUT.LST"), "2|$(FAIL)|`FAIL`|");
}

} // namespace
