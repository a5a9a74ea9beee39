#pragma once
// kro-install --check: what every board's check ends with once its own
// lines are checked, in one order for all: the settings, the programs in
// the scanner's home, the scanner, the places the event and KRO-SCAN write
// in, the free space, and then the report.

#include <cstdio>
#include <string>
#include <vector>

#include "install/check_places.h"
#include "install/check_report.h"
#include "install/payload.h"

struct HomeCheck {
    std::string home;          // the scanner's home on the board
    std::string setup_command; // "kro-install --wwiv5 ROOT"
    std::string event_name;    // the board's event program in the home
    std::string event_source;  // its copy in the payload
    BoardUser user;            // who the board runs the event as
    // The board's text directory, where the event appends to the sysop
    // log; checked after the home's own places.
    CheckedPlace log_place;
    // The board's file directories, checked last.
    std::vector<CheckedPlace> board_places;
};

// Runs those checks into `report` and prints it. 0 when nothing FAILs,
// else 1.
int check_home_and_report(const HomeCheck& check, const Payload& payload, bool payload_found,
                          const std::string& tried, CheckReport& report, FILE* out);
