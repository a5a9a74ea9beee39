#pragma once
// One entry per DOS tool name. Each takes the words of its command line
// (argv[1...]) and returns the exit code the system reads.

#include <string>
#include <vector>

#include "protocol/exit_codes.h"
#include "tools/common/tool_runner.h"

namespace tools {

using Words = std::vector<std::string>;

// The exit codes the system reads of an adapter (protocol/exit_codes.h).
using protocol::archiver_failed;
using protocol::scan_failed;

int arj_main(const Words& words);
int pkzip_main(const Words& words);
int pkunzip_main(const Words& words);
int lha_main(const Words& words);
int zoo_main(const Words& words);
int scan_main(const Words& words);

// The archiver's exit code, or archiver_failed when it did not run to an end.
int archiver_code(const ToolRun& run);

} // namespace tools
