#pragma once
// kro-install --check: the programs in the scanner's home are the ones
// kro-install would copy there now (KRO-SCAN.EXE with a settings record
// behind the program's bytes, the six adapters, the board's event), so an
// upgrade of the package is not left half done on a board.

#include <string>

#include "install/check_report.h"
#include "install/payload.h"

// `setup_command`: the command that sets this board up ("kro-install
// --wwiv5 ROOT"). `event_name`: the board's event program in the home
// ("kro-wwiv5-event"), a copy of `event_source` (the payload's).
// `payload_found` false: nothing to compare with (`tried` says where).
void check_programs(const std::string& home, const std::string& setup_command,
                    const Payload& payload, bool payload_found, const std::string& tried,
                    const std::string& event_name, const std::string& event_source,
                    CheckReport& report);
