#pragma once
// kro-install --wwiv5 WWIV_ROOT: the scanner's home inside a WWIV 5 board
// and the board's upload event.
//
//   WWIV_ROOT/kroscan/KRO-SCAN.EXE       the program, with its settings record
//   WWIV_ROOT/kroscan/ARJ ... SCAN       the six adapters (copies of kro-tool)
//   WWIV_ROOT/kroscan/kro-wwiv5-event    the event WWIV runs after each upload
//   WWIV_ROOT/kroscan/quarantine/        where failed uploads are kept
//   WWIV_ROOT/kroscan/held/              uploads while they are judged
//   WWIV_ROOT/wwiv.ini                   UPLOAD_CMD in [WWIV]; the file as it
//                                        was in wwiv.ini.kro-scan.bak

#include <string>

#include "install/payload.h"

// Sets the board up, printing what it did (kro-install then checks it,
// which tells what is left to the sysop).
// 0 when done, else 1 with the reason on standard error.
int set_up_board(const std::string& root, const Payload& payload);
