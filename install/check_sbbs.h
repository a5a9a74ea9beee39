#pragma once
// kro-install --check on a Synchronet board: KRO-SCAN's two testers in
// ctrl/file.ini as kro-install --synchronet wrote them (the judge and the
// check after it, side by side, for every name, run as native programs
// for every caller) and the board's other testers around them, the text
// directory the testers hand the event with the comment and the ad list in
// it, and then everything the event relies on (settings, programs,
// scanner, places: the file directories uploads land in among them).

#include <cstdio>
#include <string>

#include "install/check_report.h"
#include "install/payload.h"

// The checks of file.ini's testers alone: `file_ini` is the file's text,
// `event` the path of the home's kro-status-event, `ctrl` the board's
// ctrl directory (for the command that mends what FAILs).
void check_sbbs_testers(const std::string& file_ini, const std::string& event,
                        const std::string& ctrl, CheckReport& report);

// The ctrl directory of the Synchronet board at `root`: `root` itself when
// it holds main.ini and file.ini, else `root`/ctrl when that does. False
// when neither does.
bool synchronet_ctrl_of(const std::string& root, std::string& ctrl);

// Every check of the board whose ctrl directory is `ctrl`, printed to
// `out`. 0 when nothing FAILs, else 1.
int check_synchronet_board(const std::string& ctrl, const Payload& payload, bool payload_found,
                           const std::string& tried, FILE* out);
