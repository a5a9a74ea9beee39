#pragma once
// The keeper of the upload's clamd (upload_clamd.h): kro-tool started by
// SCAN under a name of its own, which no DOS command line can give it.
// It runs clamd as its child, with the parent-death signal, for as long as
// the state directory it was started for stands and the run it was handed
// to lives; then clamd ends, and so does the keeper.
//
//   kro-scan-clamd-keeper RUN-PID STATE-DIRECTORY CONFIGURATION

namespace tools {

constexpr char clamd_keeper_name[] = "kro-scan-clamd-keeper";

// True when `argv0` (its last component) is the keeper's name exactly.
bool is_clamd_keeper(const char* argv0);

// The keeper's main: the words after its name. Returns its exit code.
int clamd_keeper_main(int argc, char** argv);

} // namespace tools
