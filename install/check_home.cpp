/*
 * Runs the part of a check that both kinds of board share. The settings come first, because the
 * quarantine's path, the scanner's checks and the extraction limit are worked out from them. Each
 * step adds its lines to the caller's report, which is printed and turned into the status at the
 * end.
 */
#include "install/check_home.h"

#include "install/check_programs.h"
#include "install/check_scanner.h"
#include "install/check_settings.h"
#include "protocol/scanner_home.h"
#include "settings/board_home.h"

int check_home_and_report(const HomeCheck& check, const Payload& payload, bool payload_found,
                          const std::string& tried, CheckReport& report, FILE* out) {
    const std::string& home = check.home;
    SettingsFile settings;
    check_settings(home, settings, report);
    check_programs(home, check.setup_command, payload, payload_found, tried, check.event_name,
                   check.event_source, report);
    check_scanner(settings, report);
    // The last value is made_when_missing: a missing home is a FAIL, while a missing hold or
    // quarantine passes if its parent is writable.
    std::vector<CheckedPlace> places = {
        {"the scanner's home (its work directories)", home, false},
        {"the hold", home + "/" + protocol::held_folder, true},
        {"the quarantine", quarantine_directory(home, settings), true},
        check.log_place,
    };
    for (const std::string& work : work_directories(home)) {
        places.push_back({"the work directory " + work, home + "/" + work, false});
    }
    places.insert(places.end(), check.board_places.begin(), check.board_places.end());
    check_places(check.user, places, report);
    check_free_space(home, settings, report);
    print_report(report, out);
    return report_status(report);
}
