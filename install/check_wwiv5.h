#pragma once
// kro-install --check on a WWIV 5 board: the lines of wwiv.ini that decide
// what runs after an upload, the gfiles directory WWIV names on line 17 of
// the chain file with the comment and the ad list in it, and then
// everything the event relies on (settings, programs, scanner, places).

#include <cstdio>
#include <string>

#include "install/check_report.h"
#include "install/payload.h"
#include "install/wwiv5_board.h"

// The checks of wwiv.ini and gfiles alone, for the board whose home is
// `home`.
void check_wwiv5_lines(const Wwiv5Board& board, const std::string& home, CheckReport& report);

// Every check of the board at `root`, printed to `out`. 0 when nothing
// FAILs, else 1.
int check_wwiv5_board(const std::string& root, const Payload& payload, bool payload_found,
                      const std::string& tried, FILE* out);
