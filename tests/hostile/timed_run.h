#pragma once
// Runs a built program like the board's runner does, but with a deadline:
// the program runs in a process group of its own, and when it is still
// running at the deadline the whole group is killed, so that a hang fails
// the test instead of blocking the run of the suite.

#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace hostile {

struct TimedResult {
    kro_test::RunResult run;
    bool timed_out = false; // killed at the deadline
};

// `stdin_path` empty: /dev/null. `caller_hangs_up_after` >= 0: the test's
// end of the caller's line is closed once that many bytes have come in.
struct TimedSpec {
    kro_test::RunSpec spec;
    int deadline_seconds = 60;
    long caller_hangs_up_after = -1;
    bool stdout_on_pty = false;
    std::string caller_sends; // sent down the caller's line at the start
};

TimedResult timed_run(const TimedSpec& timed);

// Starts the program and returns at once; `finish_run` collects it.
struct Started {
    int pid = -1;
    int fds[3] = {-1, -1, -1};
};
// `stdout_on_pty`: standard output is a pseudo terminal, read as `out`.
Started start_run(const kro_test::RunSpec& spec, bool stdout_on_pty = false);
// Collects every started program at once (their pipes are drained side by
// side, so none of them blocks on a full pipe while another is waited for).
std::vector<TimedResult> finish_runs(std::vector<Started>& started, int deadline_seconds,
                                     long hang_up_after = -1);

} // namespace hostile
