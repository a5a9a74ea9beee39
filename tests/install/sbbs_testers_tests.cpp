// KRO-SCAN's two testers in a Synchronet board's ctrl/file.ini: put in
// after the board's own, numbered after them, every other byte kept, and
// replaced (never doubled) on a re-run.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "install/sbbs_testers.h"
#include "tests/install/stock_file_ini.h"

namespace {

using install_test::stock;
using install_test::stock_head;
using install_test::stock_tail;

// This path is handed to both tester_cmds and set_testers and is also built into the text ours()
// expects, so the expected sections and the edited ones always name the same program.
constexpr char event[] = "/sbbs/kroscan/kro-status-event";

// Builds the two sections as set_testers should write them, numbered first and first + 1: ours(5)
// gives [tester:5] and [tester:6]. The line end is a parameter because the sections must follow
// the line ends of the file they go into. The second section keeps its working= line although the
// value is empty.
std::string ours(int first, const std::string& end = "\n") {
    std::string text;
    const char* cmds[] = {" %# %1 %H %z %F", " --confirm %# %z %F"};
    const char* working[] = {"KRO-SCAN is checking the upload...", ""};
    for (int k = 0; k < 2; ++k) {
        text += "[tester:" + std::to_string(first + k) + "]" + end + "\textension=*" + end +
                "\tcmd=" + event + cmds[k] + end + "\tworking=" + working[k] + end +
                "\tars=" + end + "\tex_mode=0x4000" + end;
    }
    return text;
}

// One edit of a whole file. The texts are compared byte for byte, so a lost blank or line end
// fails the case.
struct EditCase {
    const char* label;
    std::string before;
    std::string after;
    std::string without; // the file without KRO-SCAN's sections
    // KRO-SCAN sections found in before and taken out: 2 on a re-run, 0 where there were none yet.
    int removed;
};

// GoogleTest prints a parameter through this operator, so a failure shows the label, not the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const EditCase& c) {
    return out << c.label;
}

class TesterEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(TesterEditing, KeepsEveryOtherByte) {
    const EditCase& c = GetParam();
    // One call yields both texts: the file with the new testers, and the file as it would be
    // without them.
    const TesterEdit edit = set_testers(c.before, event, tester_cmds(event));
    EXPECT_EQ(edit.text, c.after);
    EXPECT_EQ(edit.without, c.without);
    EXPECT_EQ(edit.removed, c.removed);
}

// New numbers follow the highest one left, not the count: with 2 and 3 taken out and the sysop's 4
// kept, the new ones are 5 and 6, and a file without testers starts at 0. The sections go after
// the last tester, or, if there is none, at the end of the file or before !eof. An unended last
// line gains its line end in after but not in without. A command whose path merely begins with the
// event's, such as one ending in -old, belongs to another program and stays.
INSTANTIATE_TEST_SUITE_P(
    Files, TesterEditing,
    ::testing::Values(
        EditCase{"after the board's own", stock, stock_head + ours(2) + stock_tail, stock, 0},
        EditCase{"a re-run replaces them", stock_head + ours(2) + stock_tail,
                 stock_head + ours(2) + stock_tail, stock, 2},
        // The sysop's own tester came in after KRO-SCAN's: KRO-SCAN's go
        // last again, numbered after it.
        EditCase{"a tester after them",
                 stock_head + ours(2) + "[tester:4]\n\textension=RAR\n\tcmd=/bin/rartest %f\n" +
                     stock_tail,
                 stock_head + "[tester:4]\n\textension=RAR\n\tcmd=/bin/rartest %f\n" + ours(5) +
                     stock_tail,
                 stock_head + "[tester:4]\n\textension=RAR\n\tcmd=/bin/rartest %f\n" + stock_tail,
                 2},
        EditCase{"no tester at all", "settings=4\n", "settings=4\n" + ours(0), "settings=4\n", 0},
        EditCase{"an end of file", "settings=4\n!eof\nfree text\n",
                 "settings=4\n" + ours(0) + "!eof\nfree text\n", "settings=4\n!eof\nfree text\n",
                 0},
        EditCase{"CR LF lines", "settings=4\r\n[protocol:0]\r\n",
                 "settings=4\r\n[protocol:0]\r\n" + ours(0, "\r\n"),
                 "settings=4\r\n[protocol:0]\r\n", 0},
        EditCase{"no end on the last line", "[tester:3]\n\textension=ZIP\n\tcmd=/bin/t %f",
                 "[tester:3]\n\textension=ZIP\n\tcmd=/bin/t %f\n" + ours(4),
                 "[tester:3]\n\textension=ZIP\n\tcmd=/bin/t %f", 0},
        EditCase{"another program's path",
                 stock_head + "[tester:2]\n\tcmd=" + std::string(event) + "-old %F\n" + stock_tail,
                 stock_head + "[tester:2]\n\tcmd=" + std::string(event) + "-old %F\n" + ours(3) +
                     stock_tail,
                 stock_head + "[tester:2]\n\tcmd=" + std::string(event) + "-old %F\n" + stock_tail,
                 0}));

TEST(TesterEditing, NamesTheBoardsOtherZipTesters) {
    const TesterEdit edit = set_testers(stock, event, tester_cmds(event));
    // The commands come back in file order, just as they stand in the file.
    EXPECT_EQ(edit.others,
              (std::vector<std::string>{"%@unzip -tqq %f", "%@zip -z %f < %zzipmsg.txt"}));
    // The stock file ends its testers at 1, so the two added sections are 2 and 3.
    EXPECT_EQ(edit.added, (std::vector<std::string>{"tester:2", "tester:3"}));
}

// The event's path as the board can carry it: one plain word, and each
// line within the 100 characters the board keeps.
struct PathCase {
    const char* label;
    std::string path;
    // Picks the expected result: two commands, or an empty list when the path is refused. There is
    // no outcome with just one command.
    bool carried;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) {
    return out << c.label;
}

class TesterPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(TesterPath, GoesOnTheLineOnlyWhenTheBoardTakesItAsItIs) {
    const PathCase& c = GetParam();
    const std::vector<std::string> cmds = tester_cmds(c.path);
    // An assertion that stops the test, since the loop below would pass unnoticed on an empty
    // list.
    ASSERT_EQ(cmds.size(), c.carried ? 2u : 0u);
    for (const std::string& cmd : cmds) {
        // The limit itself is allowed: the longest path below makes a --confirm command of exactly
        // 100 characters.
        EXPECT_LE(cmd.size(), tester_cmd_limit);
        // Position 0 with a blank right behind means the path opens the command unchanged, with no
        // quotes or escapes added.
        EXPECT_EQ(cmd.find(c.path + " "), 0u);
    }
}

// "/kro-status-event --confirm %# %z %F" is 36 characters: the home's
// directory may take the other 64.
const std::string longest = "/" + std::string(63, 'd') + "/kro-status-event";
// One character more makes the --confirm command 101 long. The other command would still fit at
// 97, so this case shows that one overlong command refuses both.
const std::string too_long = "/" + std::string(64, 'd') + "/kro-status-event";

// Apart from the two lengths, each refused path breaks one rule, so a failure points at the check
// that let it through.
INSTANTIATE_TEST_SUITE_P(
    Paths, TesterPath,
    ::testing::Values(PathCase{"plain", "/srv/sbbs/kroscan/kro-status-event", true},
                      PathCase{"as long as the line takes", longest, true},
                      PathCase{"one longer", too_long, false},
                      PathCase{"a blank", "/srv/my bbs/kroscan/kro-status-event", false},
                      PathCase{"a specifier", "/srv/100%/kroscan/kro-status-event", false},
                      PathCase{"a shell's", "/srv/a;b/kroscan/kro-status-event", false},
                      PathCase{"a quote", "/srv/\"b\"/kroscan/kro-status-event", false},
                      PathCase{"a tab", "/srv/a\tb/kroscan/kro-status-event", false},
                      PathCase{"relative", "kroscan/kro-status-event", false}));

} // namespace
