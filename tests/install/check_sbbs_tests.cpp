// kro-install --check on a Synchronet board's ctrl/file.ini: KRO-SCAN's
// judge and the check after it, as the set-up writes them, pass; every way
// a sysop's hand (or SCFG) can leave an upload unjudged, or a killed judge
// taken for a pass, FAILs with what to do; the board's own testers around
// them are named with what they do to an upload.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "install/check_report.h"
#include "install/check_sbbs.h"
#include "tests/install/check_report_text.h"
#include "tests/install/stock_file_ini.h"

namespace {

using install_test::lines_of;
using install_test::stock_head;
using install_test::stock_tail;

// Builds the text of a file.ini in memory, hands it to check_sbbs_testers and searches the report
// for expected parts, so no board is needed on disk. Ours produces KRO-SCAN's two sections,
// changed() spoils a key of them, and board_with() puts them between the stock head and tail. Each
// TesterCase pairs such a text with what the report must say and whether it holds a FAIL. The
// event's path is what tells KRO-SCAN's sections from the board's own, so the cases write it
// through this constant.
constexpr char event[] = "/sbbs/kroscan/kro-status-event";
constexpr char ctrl[] = "/sbbs/ctrl";

// KRO-SCAN's two sections numbered from `first`, as kro-install writes
// them; `judge` and `check` replace a key line of either ("" keeps it,
// "-" drops it).
struct Ours {
    // The stock head already holds [tester:0] and [tester:1], so ours follow as 2 and 3.
    int first = 2;
    std::string judge_extension = "\textension=*\n";
    std::string judge_cmd = std::string("\tcmd=") + event + " %# %1 %H %z %F\n";
    std::string judge_mode = "\tex_mode=0x4000\n";
    std::string judge_ars = "\tars=\n";
    // --confirm is what marks a section as the check; without it the line counts as a second
    // judge.
    std::string check_cmd = std::string("\tcmd=") + event + " --confirm %# %z %F\n";
    std::string check_mode = "\tex_mode=0x4000\n";

    // Every field is a whole line with its tab and newline, pasted in as it stands: a field that
    // is cleared leaves its key out, and a replacement has to bring its own newline. The check's
    // number is derived from the judge's, so first = 0 gives [tester:0] and [tester:1].
    std::string text() const {
        return "[tester:" + std::to_string(first) + "]\n" + judge_extension + judge_cmd +
               "\tworking=KRO-SCAN is checking the upload...\n" + judge_ars + judge_mode +
               "[tester:" + std::to_string(first + 1) + "]\n\textension=*\n" + check_cmd +
               "\tworking=\n\tars=\n" + check_mode;
    }
};

std::string board_with(const Ours& ours) {
    return stock_head + ours.text() + stock_tail;
}

// Each call starts from a fresh Ours, so no case sees another's change. Only a lambda without
// captures converts to this pointer type.
Ours changed(void (*change)(Ours&)) {
    Ours ours;
    change(ours);
    return ours;
}

struct TesterCase {
    const char* label;
    std::string file_ini;
    std::vector<std::string> says; // parts of the report, in any order
    // True asks for one FAIL or more, false for none at all; warnings count for neither.
    bool fails;
    // Left out where the home being checked is the one in the cmd lines. With another path
    // KRO-SCAN's sections count as a stranger's.
    std::string event_path = event;
};

// GoogleTest prints a failed case through this; without it the struct would come out as raw bytes.
std::ostream& operator<<(std::ostream& out, const TesterCase& c) {
    return out << c.label;
}

class SbbsTesterCheck : public ::testing::TestWithParam<TesterCase> {};

TEST_P(SbbsTesterCheck, SaysWhetherEveryUploadIsJudged) {
    const TesterCase& c = GetParam();
    CheckReport report;
    check_sbbs_testers(c.file_ini, c.event_path, ctrl, report);
    const std::string text = lines_of(report);
    for (const std::string& part : c.says) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    // Compared as a yes or no, so a broken key may raise more than one FAIL line without upsetting
    // its case.
    EXPECT_EQ(report.count(CheckLevel::fail) != 0, c.fails) << text;
}

// The advice that many of the FAIL texts close with; it names ctrl/, the path the check was given.
const std::string again = std::string("run kro-install --synchronet ") + ctrl;
const std::string judged_ok = "ok testers: [tester:2] judges every upload with an extension and "
                              "[tester:3] checks it after, as native programs, for every caller";

// Each label becomes part of a test's name, so it holds only letters, digits and underscores and
// must be unique. The mode cases turn on the value, not its spelling: 16384 is 4 times 4096, the
// same as 0x4000, and passes, while 0x4002 has one more bit and fails. Testers of the board's own
// raise warnings and leave a case passing, as long as they do not stand between the judge and the
// check.
INSTANTIATE_TEST_SUITE_P(
    FileIni, SbbsTesterCheck,
    ::testing::Values(
        TesterCase{"as_set_up",
                   board_with(Ours{}),
                   {judged_ok,
                    "warn testers: [tester:0] runs \"%@unzip -tqq %f\" on *.ZIP uploads before "
                    "KRO-SCAN: an upload it refuses is deleted unquarantined",
                    "warn testers: [tester:1] runs \"%@zip -z %f < %zzipmsg.txt\" on *.ZIP "
                    "uploads before KRO-SCAN"},
                   false},
        TesterCase{"alone_on_the_board",
                   "settings=4\n" + Ours{0}.text(),
                   {"ok testers: [tester:0] judges every upload"},
                   false},
        // The board reads the mode as C's strtoul does, any base.
        TesterCase{"the_mode_in_decimal",
                   board_with(changed([](Ours& o) { o.judge_mode = "\tex_mode=16384\n"; })),
                   {judged_ok},
                   false},
        TesterCase{"none_of_ours",
                   stock_head + stock_tail,
                   {"FAIL testers: none of KRO-SCAN's in /sbbs/ctrl/file.ini (none runs " +
                    std::string(event) + "): no upload is scanned: " + again},
                   true},
        // What follows !eof the board never reads.
        TesterCase{"ours_after_the_end_of_the_file",
                   stock_head + "!eof\n" + Ours{}.text(),
                   {"FAIL testers: none of KRO-SCAN's in"},
                   true},
        TesterCase{"another_homes_event",
                   stock_head + Ours{}.text() + stock_tail,
                   {"FAIL testers: none of KRO-SCAN's"},
                   true,
                   "/bbs/kroscan/kro-status-event"},
        TesterCase{"the_judge_without_the_check",
                   board_with(changed([](Ours& o) {
                       // The second section becomes a judge as well: the two are still neighbours,
                       // but nothing is left to confirm, so the pair counts as broken.
                       o.check_cmd = std::string("\tcmd=") + event + " %# %1 %H %z %F\n";
                   })),
                   {"FAIL testers: KRO-SCAN's testers are [tester:2], [tester:3]: the judge and "
                    "the check after it belong side by side, one of each, or a killed judge is "
                    "taken for a pass: " +
                    again},
                   true},
        TesterCase{"the_check_alone",
                   stock_head + "[tester:2]\n\textension=*\n\tcmd=" + event +
                       " --confirm %# %z %F\n\tex_mode=0x4000\n" + stock_tail,
                   {"FAIL testers: KRO-SCAN's testers are [tester:2]: the judge and the check"},
                   true},
        TesterCase{"a_tester_between_them",
                   stock_head + "[tester:2]\n\textension=*\n\tcmd=" + event +
                       " %# %1 %H %z %F\n\tex_mode=0x4000\n[tester:3]\n\textension=*\n\tcmd=/bin/"
                       "t %f\n[tester:4]\n\textension=*\n\tcmd=" +
                       event + " --confirm %# %z %F\n\tex_mode=0x4000\n",
                   {"FAIL testers: KRO-SCAN's testers are [tester:2], [tester:4]: the judge and "
                    "the check after it belong side by side"},
                   true},
        TesterCase{"the_judge_on_zip_alone",
                   board_with(changed([](Ours& o) { o.judge_extension = "\textension=ZIP\n"; })),
                   {"FAIL testers: [tester:2] runs on *.ZIP uploads alone: the board keeps "
                    "uploads of every other name unjudged: " +
                    again},
                   true},
        TesterCase{"the_judge_run_with_stdio",
                   board_with(changed([](Ours& o) { o.judge_mode = "\tex_mode=0x4002\n"; })),
                   {"FAIL testers: [tester:2] has ex_mode 0x4002, not 0x4000: the event then has "
                    "no line to the caller, or the caller sees the sysop's notes: " +
                    again},
                   true},
        TesterCase{"the_check_without_a_mode",
                   board_with(changed([](Ours& o) { o.check_mode.clear(); })),
                   {"FAIL testers: [tester:3] has ex_mode unset, not 0x4000"},
                   true},
        TesterCase{"a_mode_with_words_after_it",
                   board_with(changed([](Ours& o) { o.judge_mode = "\tex_mode=0x4000 native\n"; })),
                   {"FAIL testers: [tester:2] has ex_mode 0x4000 native, not 0x4000"},
                   true},
        TesterCase{"for_some_callers_alone",
                   board_with(changed([](Ours& o) { o.judge_ars = "\tars=LEVEL 60\n"; })),
                   {"FAIL testers: [tester:2] runs only for callers who meet \"LEVEL 60\": every "
                    "other caller's upload stays unjudged: clear its access requirements in SCFG"},
                   true},
        // %f would quote a path with a blank: the board then runs a shell.
        TesterCase{"the_judge_given_the_quoted_path",
                   board_with(changed([](Ours& o) {
                       // One letter differs from the set-up's line, %f for %F, so the check has to
                       // compare the whole command and not just the program it runs.
                       o.judge_cmd = std::string("\tcmd=") + event + " %# %1 %H %z %f\n";
                   })),
                   {"FAIL testers: [tester:2] runs \"" + std::string(event) +
                    " %# %1 %H %z %f\", not \"" + event + " %# %1 %H %z %F\": " + again},
                   true},
        TesterCase{
            "the_sysops_tester_after_ours",
            board_with(Ours{}) + "[tester:4]\n\textension=RAR\n\tcmd=/bin/rartest %f\n",
            {judged_ok, "warn testers: [tester:4] runs \"/bin/rartest %f\" on *.RAR uploads after "
                        "KRO-SCAN has judged them: what it changes is not scanned: " +
                            again + " (it puts KRO-SCAN's last)"},
            false},
        TesterCase{"a_home_the_line_cannot_carry",
                   board_with(Ours{}),
                   {"FAIL testers: the event's path /my bbs/kroscan/kro-status-event cannot go on "
                    "a tester line"},
                   true,
                   "/my bbs/kroscan/kro-status-event"}),
    [](const ::testing::TestParamInfo<TesterCase>& info) { return info.param.label; });

} // namespace
