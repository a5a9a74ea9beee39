#pragma once
// The tool-call recorder: the bench program started under a tool's name
// (ARJ, PKZIP, PKUNZIP, LHA, ZOO, SCAN) notes the command line it got, its
// working directory, where its standard input and output lead and which
// files the work directory holds, then becomes the real adapter. Replaying
// the notes runs exactly the command lines the program ran, in the same
// state of the work directory, without the program.

#include <string>
#include <vector>

#include "bench/spawn.h"

namespace bench {

struct ToolCall {
    std::string cwd;
    std::string stdin_path;               // "/dev/null" or the file it was given
    std::string stdout_path;              // "/dev/null" or the file it was given
    std::vector<std::string> work_files;  // host names in the work directory then
    std::vector<std::string> state_files; // and in its state directory (.kroscan)
    std::vector<std::string> argv;        // argv[0] is the tool's name
};

// True when argv[0] names a tool: then this never returns.
bool is_recorder_name(const char* argv0);
[[noreturn]] void recorder_main(int argc, char** argv);

// The environment a recording run adds: the notes file, the directory of
// the real adapters and the host path of the work directory.
std::vector<std::string> recorder_environment(const std::string& notes, const std::string& adapters,
                                              const std::string& work_dir);

std::vector<ToolCall> read_tool_calls(const std::string& notes);

struct Replay {
    int64_t wall_ns = 0;
    int64_t tools_cpu_ns = 0;
    int failures = 0; // calls whose adapter could not be started
};

// Runs every call with the adapters of `adapters` and `environment`: before
// each one the work directory and its state directory lose what the
// program had deleted by then (so every upload starts with both empty, as
// the program empties them between uploads), and after the last the work
// directory is emptied, as the program leaves it.
Replay replay_tool_calls(const std::vector<ToolCall>& calls, const std::string& adapters,
                         const std::vector<std::string>& environment, const std::string& work_dir);

} // namespace bench
