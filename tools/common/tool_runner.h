#pragma once
// Runs one Debian tool for an adapter: by its absolute path (never looked
// up on PATH, where an extracted member could stand), in a session of its
// own, standard input /dev/null unless given, under the adapter's time
// limit, shared by every tool the adapter runs: KROSCAN_TOOL_TIMEOUT
// seconds (default 300) from the adapter's start, or what is left of the
// upload's own limit (upload_clock.h) when that ends sooner.

#include <string>
#include <vector>

#include "protocol/board_settings.h"

namespace tools {

struct ToolRun {
    int exit_code = -1;        // the tool's exit code; -1 when it did not exit normally
    bool started = false;      // false: the program could not be started
    bool timed_out = false;    // killed at the time limit
    bool size_limited = false; // stopped for a file past ToolIo.max_file_bytes
    bool stopped = false;      // stopped because ToolIo.keep_going answered false
};

struct ToolIo {
    int stdin_fd = -1;  // -1: /dev/null
    int stdout_fd = -1; // -1: the adapter's own standard output
    int stderr_fd = -1; // -1: the adapter's own standard error
    const char* cwd = nullptr;
    unsigned long long max_file_bytes = 0; // 0: none; else no file the tool writes grows past it
    // Asked about ten times a second while the tool runs; false stops it.
    bool (*keep_going)(void* context) = nullptr;
    void* keep_going_context = nullptr;
};

constexpr unsigned default_tool_timeout_s =
    static_cast<unsigned>(protocol::tool_timeout_setting.fallback);

// Starts the clock for the adapter's time limit; main calls it once. The
// upload's clock is the one kept in the run's work directory, which the
// program inherited with the run's lock (none when it did not).
void start_time_limit();
// The same with the upload's clock kept below `run_dir_fd` (-1: none, the
// adapter is an upload of its own).
void start_time_limit(int run_dir_fd);
// Seconds left of the time limit (at least 1 while any time is left, 0 when spent).
unsigned seconds_left();
bool time_spent();
// True when what ran out, or runs out first, is the upload's limit and it
// is spent: what is not done now is left undone for the whole upload.
bool upload_time_spent();

// Runs `program` (absolute path) with `args` (argv[1...]).
ToolRun run_tool(const char* program, const std::vector<std::string>& args, const ToolIo& io = {});

// Runs the tool with its standard output captured into `out` (standard
// error goes to the adapter's). With `io.max_file_bytes` the capture, a
// file the tool writes, stops there too, and the run is size_limited.
ToolRun run_tool_capture(const char* program, const std::vector<std::string>& args,
                         std::string& out, const ToolIo& io = {});

// Whether a run ended well: started, in time, exit code 0.
inline bool run_ok(const ToolRun& run) {
    return run.started && !run.timed_out && run.exit_code == 0;
}

} // namespace tools
