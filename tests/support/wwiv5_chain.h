#pragma once
// The chain.txt a WWIV 5 board writes for a remote ANSI caller: 37 lines
// ending in LF but line 20 (the modem speed), which ends in CR LF; the
// gfiles and data directories (lines 17 and 18) as given, with no trailing
// separator; the node's log name on line 19.

#include <string>

namespace kro_test {

std::string wwiv5_chain(const std::string& gfiles, const std::string& data,
                        const std::string& log_name = "inst-001.log");

} // namespace kro_test
