/*
 * Resolves the board's ctrl directory, works out the new file.ini text in memory, builds the
 * scanner's home beside ctrl and only then writes to the board's configuration. A path the testers
 * cannot carry is refused before anything is written. The backup is written before file.ini is
 * replaced, so a failure up to there leaves the board's testers as they were. Once file.ini is
 * replaced the call succeeds: a recycle file that cannot be touched only changes the message.
 */
#include "install/sbbs_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install/home_setup.h"
#include "install/sbbs_testers.h"
#include "platform/posix/replace_file.h"
#include "status_event/sbbs_places.h"

using namespace install;

namespace {

constexpr char event_name[] = "kro-status-event";

std::string resolved(const std::string& path) {
    // realpath may write up to PATH_MAX bytes, 4096 on Linux, so the buffer must not shrink. It
    // gives an absolute path, so an empty result can only mean failure.
    char out[4096] = {};
    return realpath(path.c_str(), out) == nullptr ? std::string() : std::string(out);
}

// Makes the board read its configuration again when it is idle.
bool touch_recycle(const std::string& ctrl) {
    const std::string path = ctrl + "/recycle";
    // Without O_TRUNC an existing file keeps its content, and O_NOFOLLOW makes the open fail on a
    // symbolic link instead of touching its target.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    // Opening an existing file does not change its modification time; null times set it to now.
    const bool touched = futimens(fd, nullptr) == 0;
    // close stands first so that the descriptor is released even when futimens failed.
    return close(fd) == 0 && touched;
}

} // namespace

int set_up_synchronet(const std::string& ctrl_argument, const Payload& payload) {
    const std::string ctrl = resolved(ctrl_argument);
    if (ctrl.empty()) {
        return fail(ctrl_argument + ": " + error_text());
    }
    const std::string ini_path = ctrl + "/file.ini";
    struct stat ini_info {};
    std::string ini;
    if (stat(ini_path.c_str(), &ini_info) != 0 || !read_file(ini_path, ini)) {
        return fail(ini_path + ": " + error_text() + " (is " + ctrl +
                    " a Synchronet board's ctrl directory?)");
    }
    // "/sbbs/ctrl" gives the board "/sbbs" and the home "/sbbs/kroscan"; "/ctrl" leaves the board
    // empty and the home becomes "/kroscan".
    const std::string board = ctrl.substr(0, ctrl.rfind('/'));
    const std::string home = (board.empty() ? std::string() : board) + "/kroscan";
    const std::string event = home + "/" + event_name;
    const std::vector<std::string> cmds = tester_cmds(event);
    if (cmds.empty()) {
        return fail("the event's path " + event +
                    " cannot go on a tester line: the board splits the line at blanks, takes "
                    "\"%\" as its own, runs a shell for '<', '>', '|', ';' or '\"', and cuts the "
                    "line at " +
                    std::to_string(tester_cmd_limit) + " characters (\"" + event +
                    " --confirm %# %z %F\"): move the board to a shorter plain path");
    }
    // Nothing is on disk yet. cmds holds two lines here, so edit.added has the two names that the
    // summary below indexes.
    const TesterEdit edit = set_testers(ini, event, cmds);

    HomeMade made;
    std::string problem;
    if (make_scanner_home(home, payload.program, payload.tool, payload.status_event, event_name,
                          made, problem) != 0) {
        return fail(problem);
    }
    give_to_board_owner(made.paths, ini_info);

    // file.ini last: the event it names is in place by then.
    const std::string backup = ini_path + ".kro-scan.bak";
    // The backup holds the text without KRO-SCAN's sections, not a plain copy, so on a re-run it
    // does not pick up the testers of the run before. The mask drops the file type bits: 0100644
    // becomes 0644.
    if (!write_file(backup, edit.without, ini_info.st_mode & 07777)) {
        return fail("cannot write " + backup + ": " + error_text());
    }
    posix::Sibling how;
    how.fixed_path = ini_path + ".kro-scan.new";
    how.mode = ini_info.st_mode & 07777;
    if (posix::replace_file(ini_path, edit.text, how) != 0) {
        return fail("cannot write " + ini_path + ": " + error_text());
    }
    // ini_info was read before the replacement, so it still names the owner and group the board's
    // file had.
    give_to_board_owner({ini_path, backup}, ini_info);
    const bool recycled = touch_recycle(ctrl);

    print_home(home, event_name, made);
    std::printf("kro-install: %s: %d tester%s of KRO-SCAN's taken out, [%s] and [%s] added for "
                "every name with an extension; the file without them is %s\n",
                ini_path.c_str(), edit.removed, edit.removed == 1 ? "" : "s", edit.added[0].c_str(),
                edit.added[1].c_str(), backup.c_str());
    for (const std::string& cmd : cmds) {
        std::printf("  cmd=%s\n", cmd.c_str());
    }
    // Both formats take exactly one string, the ctrl directory; a changed wording must keep that.
    std::printf(recycled ? "kro-install: %s/recycle touched: the board reads file.ini again once "
                           "no node is in use\n"
                         : "kro-install: cannot touch %s/recycle: restart the board (or touch "
                           "it) to load file.ini\n",
                ctrl.c_str());
    // These testers stay in the file ahead of the new ones, which are inserted after the last of
    // them.
    for (const std::string& cmd : edit.others) {
        std::printf("kro-install: note: the board runs \"%s\" on a ZIP before KRO-SCAN",
                    cmd.c_str());
        std::printf(cmd.find("zip -z") != std::string::npos
                        ? " (its comment is replaced by KRO-SCAN's): remove it in SCFG, File "
                          "Options, Testable Files, if KRO-SCAN alone is to judge\n"
                        : ": remove it in SCFG, File Options, Testable Files, if KRO-SCAN alone "
                          "is to judge\n");
    }
    sbbs::BoardPlaces places;
    // Only the message below uses places, so a failed read does not change the result of the
    // setup.
    std::string unread;
    (void)sbbs::read_board_places(ctrl, places, unread);
    std::printf("kro-install: KRO-SCAN's report goes to %s/KRO-SCAN.LOG (the board's text "
                "directory); the event's lines go there and to the board's log too\n",
                places.text_dir.c_str());
    std::printf("kro-install: a name without an extension runs no tester at all: limit the "
                "directories' extensions in SCFG if such uploads must not stay unjudged\n");
    return 0;
}
