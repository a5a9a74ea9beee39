#pragma once
// One entry per DOS tool name. Each takes the words of its command line
// (argv[1...]) and returns the exit code the system reads.

#include <string>
#include <vector>

#include "tools/common/tool_runner.h"

namespace tools {

using Words = std::vector<std::string>;

// What an archiver adapter answers when it could not do the work: a bad
// command line, a path that names nothing, a tool that ran past its time
// or could not be started.
constexpr int archiver_failed = 255;
// SCAN's answer when the scan could not finish.
constexpr int scan_failed = 2;

int arj_main(const Words& words);
int pkzip_main(const Words& words);
int pkunzip_main(const Words& words);
int lha_main(const Words& words);
int zoo_main(const Words& words);
int scan_main(const Words& words);

// The archiver's exit code, or archiver_failed when it did not run to an end.
int archiver_code(const ToolRun& run);

} // namespace tools
