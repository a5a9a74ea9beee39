// kro-quarantine: what a board's upload event kept back, and what the
// sysop does with it.
//
//   kro-quarantine ROOT [list]        what is held: when, node, caller, file, why
//   kro-quarantine ROOT show ID       one upload's record
//   kro-quarantine ROOT release ID    back into the directory it came from
//   kro-quarantine ROOT delete ID     gone, with its record
//
// ROOT is the board's root (which holds kroscan/) or the scanner's home;
// the quarantine is where the board's settings put it.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/standard_handles.h"
#include "protocol/scanner_home.h"
#include "quarantine/quarantine_commands.h"
#include "settings/board_home.h"
#include "settings/settings_file.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: kro-quarantine ROOT [list]\n"
                         "       kro-quarantine ROOT show|release|delete ID\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    posix::hold_standard_handles();
    if (argc < 2 || argc > 4 || argv[1][0] == '-') {
        return usage();
    }
    const std::string command = argc > 2 ? argv[2] : "list";
    const bool with_id = command == "show" || command == "release" || command == "delete";
    if ((command == "list" && argc > 3) || (with_id && argc != 4) ||
        (!with_id && command != "list")) {
        return usage();
    }
    std::string home;
    std::string problem;
    if (find_scanner_home(argv[1], home, problem) != 0) {
        std::fprintf(stderr, "kro-quarantine: %s\n", problem.c_str());
        return 1;
    }
    SettingsFile settings;
    const std::string settings_path = home + "/" + protocol::settings_file_name;
    load_settings_file(settings_path, settings);
    for (const SettingsProblem& issue : settings.problems) {
        std::fprintf(stderr, "kro-quarantine: warning: %s\n",
                     describe_problem(settings_path, issue).c_str());
    }
    const std::string dir = quarantine_directory(home, settings);
    if (command == "list") {
        return list_held(dir, stdout, stderr);
    }
    const std::string id = argv[3];
    if (command == "show") {
        return show_held(dir, id, stdout, stderr);
    }
    if (command == "release") {
        return release_held(dir, home, id, stdout, stderr);
    }
    return delete_held(dir, id, stdout, stderr);
}
