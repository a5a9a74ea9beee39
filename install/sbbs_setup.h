#pragma once
// kro-install --synchronet CTRL_DIR: the scanner's home beside a
// Synchronet board's ctrl/ directory and the board's upload testers.
//
//   SBBS/kroscan/KRO-SCAN.EXE       the program, with its settings record
//   SBBS/kroscan/ARJ ... SCAN       the six adapters (copies of kro-tool)
//   SBBS/kroscan/kro-status-event   the event the testers run
//   SBBS/kroscan/quarantine/        where failed uploads are kept
//   SBBS/kroscan/held/              uploads while they are judged
//   SBBS/ctrl/file.ini              the two testers (sbbs_testers.h); the
//                                   file without them in
//                                   file.ini.kro-scan.bak
//   SBBS/ctrl/recycle               touched, as SCFG does, so that the
//                                   board reads file.ini again once idle
//
// The comment (KRO-SCAN.CMT), the ad list (KRO-SCAN.ADS) and KRO-SCAN's
// sysop log (KRO-SCAN.LOG) are in the board's text directory, the one
// main.ini names (text_dir, ../text/ unless set), which the testers hand
// the event as %z.

#include <string>

#include "install/payload.h"

// Sets the board up, printing what it did (kro-install then checks it,
// which tells what is left to the sysop).
// 0 when done, else 1 with the reason on standard error.
int set_up_synchronet(const std::string& ctrl_dir, const Payload& payload);
