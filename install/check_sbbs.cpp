/*
 * Checks a Synchronet board from its configuration files. check_synchronet_board reads the board's
 * places and the text of file.ini, has check_sbbs_testers compare the upload testers with the
 * commands the set-up would write, and then fills a HomeCheck for the checks shared with other
 * boards. All of them add to one report. The order of the testers matters as much as their
 * contents, so they are handled by their index in the file.
 */
#include "install/check_sbbs.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

#include "install/check_home.h"
#include "install/check_texts.h"
#include "install/sbbs_testers.h"
#include "platform/posix/read_file.h"
#include "settings/board_home.h"
#include "status_event/sbbs_ini.h"
#include "status_event/sbbs_places.h"

namespace {

constexpr char event_name[] = "kro-status-event";

// The mode kro-install writes: a native program, which the board hands
// the node's relay to the caller (%H) and nothing of the caller's screen.
constexpr unsigned long native_mode = 0x4000;

bool is_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string named(const sbbs::IniTester& tester) {
    return "[" + tester.section + "]";
}

// The names the board runs a tester on.
std::string names_of(const sbbs::IniTester& tester) {
    return tester.extension == "*" ? std::string("every upload with an extension")
                                   : "*." + tester.extension + " uploads";
}

// What is wrong with one of KRO-SCAN's two, as the set-up wrote it.
void check_ours(const sbbs::IniTester& tester, const std::string& cmd, const std::string& again,
                CheckReport& report) {
    // The tests here do not exclude each other, so one tester can get several FAIL lines and the
    // sysop sees all of its faults in one run.
    if (tester.cmd != cmd) {
        report.fail("testers",
                    named(tester) + " runs \"" + tester.cmd + "\", not \"" + cmd + "\": " + again);
    }
    if (tester.extension != "*") {
        report.fail("testers", named(tester) + " runs on " + names_of(tester) +
                                   " alone: the board keeps uploads of every other name "
                                   "unjudged: " +
                                   again);
    }
    char* end = nullptr;
    // Base 0 takes the number in any C notation, so 0x4000 and 16384 are equal here. The whole
    // text must be a number, and the value must match exactly: 0x4001 fails, as does 0x4000 with
    // anything behind it.
    const unsigned long mode = std::strtoul(tester.ex_mode.c_str(), &end, 0);
    if (tester.ex_mode.empty() || *end != '\0' || mode != native_mode) {
        report.fail("testers",
                    named(tester) + " has ex_mode " +
                        (tester.ex_mode.empty() ? std::string("unset") : tester.ex_mode) +
                        ", not 0x4000: the event then has no line to the caller, or "
                        "the caller sees the sysop's notes: " +
                        again);
    }
    if (!tester.ars.empty()) {
        report.fail("testers", named(tester) + " runs only for callers who meet \"" + tester.ars +
                                   "\": every other caller's upload stays unjudged: clear its "
                                   "access requirements in SCFG (File Options, Testable Files)");
    }
}

} // namespace

void check_sbbs_testers(const std::string& file_ini, const std::string& event,
                        const std::string& ctrl, CheckReport& report) {
    const std::string again = "run kro-install --synchronet " + ctrl;
    // The commands the set-up would write for this event path: the judge's at 0 and the confirming
    // one's at 1. An empty list means that the path cannot be used, and then there is nothing to
    // compare the testers with.
    const std::vector<std::string> cmds = tester_cmds(event);
    if (cmds.empty()) {
        report.fail("testers", "the event's path " + event +
                                   " cannot go on a tester line (a blank, '%', one of <>|;\" or "
                                   "a line past the board's 100 characters): move the board to a "
                                   "shorter plain path, then " +
                                   again);
        return;
    }
    const std::vector<sbbs::IniTester> testers = sbbs::ini_testers(sbbs::cut_ini_lines(file_ini));
    // Indexes into testers, in ascending order, so that position and adjacency can be tested
    // below.
    std::vector<size_t> ours;
    for (size_t i = 0; i < testers.size(); ++i) {
        if (is_kro_scan_tester(testers[i], event)) {
            ours.push_back(i);
        }
    }
    // Returning here also guarantees that ours.front() exists in the last loop.
    if (ours.empty()) {
        report.fail("testers", "none of KRO-SCAN's in " + ctrl + "/file.ini (none runs " + event +
                                   "): no upload is scanned: " + again);
        return;
    }
    // Exactly two, next to each other, the judge first and the one with --confirm second. With
    // another tester at 0, ours of {1, 2} passes while {0, 2} fails. The count is tested first
    // because the later conditions read ours[1].
    if (ours.size() != 2 || ours[1] != ours[0] + 1 ||
        testers[ours[0]].cmd.find(" --confirm ") != std::string::npos ||
        testers[ours[1]].cmd.find(" --confirm ") == std::string::npos) {
        std::string found;
        for (const size_t i : ours) {
            found += (found.empty() ? "" : ", ") + named(testers[i]);
        }
        report.fail("testers", "KRO-SCAN's testers are " + found +
                                   ": the judge and the check after it belong side by side, one "
                                   "of each, or a killed judge is taken for a pass: " +
                                   again);
    } else {
        // check_ours returns nothing, and the report may hold earlier FAILs, so the count before
        // and after tells whether these two testers are in order.
        const size_t failed = report.count(CheckLevel::fail);
        check_ours(testers[ours[0]], cmds[0], again, report);
        check_ours(testers[ours[1]], cmds[1], again, report);
        if (report.count(CheckLevel::fail) == failed) {
            report.ok("testers", named(testers[ours[0]]) +
                                     " judges every upload with an "
                                     "extension and " +
                                     named(testers[ours[1]]) +
                                     " checks it after, as native programs, for every caller");
        }
    }
    // The board's other testers only earn warnings. With ours at 1 and 2, a tester at 0 gets the
    // first text and one at 3 the second; one standing between the two also gets the second, since
    // the judge has run by then.
    for (size_t i = 0; i < testers.size(); ++i) {
        if (is_kro_scan_tester(testers[i], event)) {
            continue;
        }
        if (i < ours.front()) {
            report.warn("testers",
                        named(testers[i]) + " runs \"" + testers[i].cmd + "\" on " +
                            names_of(testers[i]) +
                            " before KRO-SCAN: an upload it refuses is deleted unquarantined, "
                            "and what it changes is what the quarantine keeps: remove it in SCFG "
                            "(File Options, Testable Files) if KRO-SCAN alone is to judge");
        } else {
            report.warn("testers", named(testers[i]) + " runs \"" + testers[i].cmd + "\" on " +
                                       names_of(testers[i]) +
                                       " after KRO-SCAN has judged them: what it changes is not "
                                       "scanned: " +
                                       again + " (it puts KRO-SCAN's last)");
        }
    }
}

bool synchronet_ctrl_of(const std::string& root, std::string& ctrl) {
    char resolved[PATH_MAX] = {};
    // Resolving the root gives an absolute path without links, which writable_by needs later, and
    // fails for a root that does not exist.
    if (realpath(root.c_str(), resolved) == nullptr) {
        return false;
    }
    // The root itself is tried before its ctrl directory, and both files must be there. ctrl is
    // written only on success.
    for (const std::string& dir : {std::string(resolved), std::string(resolved) + "/ctrl"}) {
        if (is_file(dir + "/main.ini") && is_file(dir + "/file.ini")) {
            ctrl = dir;
            return true;
        }
    }
    return false;
}

int check_synchronet_board(const std::string& ctrl, const Payload& payload, bool payload_found,
                           const std::string& tried, FILE* out) {
    sbbs::BoardPlaces board;
    std::string problem;
    struct stat ini_info {};
    std::string file_ini;
    // The three steps run in this order and stop at the first failure. The owner of file.ini is
    // kept from the first, and the last reads from the ctrl path that read_board_places gave.
    if (stat((ctrl + "/file.ini").c_str(), &ini_info) != 0 ||
        sbbs::read_board_places(ctrl, board, problem) != 0 ||
        posix::read_whole_file(board.ctrl + "/file.ini", file_ini) != 0) {
        // Printed directly, since there is no report yet. An empty problem means that no reason
        // was given, so file.ini is named instead. The temporary string lives until the end of
        // this statement, long enough for fprintf.
        std::fprintf(out, "FAIL  board: %s\n",
                     problem.empty() ? (ctrl + "/file.ini cannot be read").c_str()
                                     : problem.c_str());
        return 1;
    }
    // The home lies beside the ctrl directory, not in it: for /sbbs/ctrl it is home_folder below
    // /sbbs.
    const std::string home = board.ctrl.substr(0, board.ctrl.rfind('/')) + "/" + home_folder;
    std::fprintf(out, "kro-install: the Synchronet board of %s, as its upload testers see it\n",
                 board.ctrl.c_str());
    CheckReport report;
    check_sbbs_testers(file_ini, home + "/" + event_name, board.ctrl, report);
    check_text_directory(board.text_dir, "text",
                         "the board's text directory, which the testers hand the event as %z",
                         report);
    HomeCheck check;
    check.home = home;
    check.setup_command = "kro-install --synchronet " + board.ctrl;
    check.event_name = event_name;
    check.event_source = payload.status_event;
    // The owner of file.ini stands for the user the board runs as, so the places are judged with
    // that account's rights, not with those of whoever runs the check.
    check.user = board_user(ini_info.st_uid, ini_info.st_gid);
    // A missing text directory is a FAIL, as the last value says it is not made on demand.
    check.log_place = {"the text directory (KRO-SCAN.LOG)", board.text_dir, false};
    // The event puts a passed upload back there; the board makes a missing
    // one when it starts.
    for (const sbbs::FileDirectory& dir : board.directories) {
        check.board_places.push_back({"the file directory " + dir.code, dir.path, true});
    }
    return check_home_and_report(check, payload, payload_found, tried, report, out);
}
