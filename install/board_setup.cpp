/*
 * Installs the scanner into a WWIV board and points the board's UPLOAD_CMD at its event program.
 * The ini file is read and edited in memory first, so a bad path or a missing section stops the
 * run before anything is written. Then come the scanner's home, a backup of the ini file and its
 * replacement, each step returning through fail on an error.
 */
#include "install/board_setup.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#include "install/home_setup.h"
#include "install/upload_cmd.h"
#include "platform/posix/replace_file.h"

using namespace install;

int set_up_board(const std::string& root_argument, const Payload& payload) {
    char resolved[4096] = {};
    // Yields an absolute path without symbolic links, so the command stored in wwiv.ini does not
    // depend on the installer's current directory.
    if (realpath(root_argument.c_str(), resolved) == nullptr) {
        return fail(root_argument + ": " + error_text());
    }
    const std::string root = resolved;
    const std::string ini_path = root + "/wwiv.ini";
    struct stat ini_info {};
    std::string ini;
    if (stat(ini_path.c_str(), &ini_info) != 0 || !read_file(ini_path, ini)) {
        return fail(ini_path + ": " + error_text() + " (is " + root + " a WWIV 5 board?)");
    }
    const std::string home = root + "/kroscan";
    const std::string event = home + "/kro-wwiv5-event";
    const std::string value = upload_cmd_value(event);
    if (value.empty()) {
        return fail("the board's path " + root +
                    " holds a quote, \"%\", \";\" or a control character, which WWIV's "
                    "UPLOAD_CMD line cannot carry");
    }
    IniEdit edit;
    if (set_upload_cmd(ini, value, edit) != 0) {
        return fail(ini_path + " has no [WWIV] section");
    }

    HomeMade made;
    std::string problem;
    if (make_scanner_home(home, payload.program, payload.tool, payload.event, "kro-wwiv5-event",
                          made, problem) != 0) {
        return fail(problem);
    }
    // The owner is taken from the stat of wwiv.ini made before any change.
    give_to_board_owner(made.paths, ini_info);

    // wwiv.ini last: the event it names is in place by then.
    const std::string backup = ini_path + ".kro-scan.bak";
    const std::string temporary = ini_path + ".kro-scan.new";
    // Must come before the replacement: if the backup cannot be written, wwiv.ini is still
    // untouched.
    if (!write_file(backup, ini, ini_info.st_mode & 07777)) {
        return fail("cannot write " + backup + ": " + error_text());
    }
    posix::Sibling how;
    how.fixed_path = temporary;
    // The mask drops the file type and keeps the permission bits, so 0100640 becomes 0640.
    how.mode = ini_info.st_mode & 07777;
    if (posix::replace_file(ini_path, edit.text, how) != 0) {
        return fail("cannot write " + ini_path + ": " + error_text());
    }
    give_to_board_owner({ini_path, backup}, ini_info);

    print_home(home, "kro-wwiv5-event", made);
    std::printf("kro-install: %s: UPLOAD_CMD %s in [WWIV]; the file as it was is %s\n",
                ini_path.c_str(), edit.replaced > 0 ? "replaced" : "added", backup.c_str());
    std::printf("  UPLOAD_CMD = %s\n", value.c_str());
    // These sections are only reported, not edited, and the result is still 0.
    for (const std::string& section : edit.overriding) {
        std::printf("kro-install: warning: [%s] sets an UPLOAD_CMD of its own, which that node "
                    "uses instead: remove it there\n",
                    section.c_str());
    }
    return 0;
}
