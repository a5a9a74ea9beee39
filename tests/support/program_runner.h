#pragma once
// Runs a built program the way a BBS starts it: posix_spawn, no shell, a
// working directory, an environment of the test's choosing, standard input
// /dev/null, and optionally a caller's line as an inherited socket.
//
// Every run has a deadline: the program runs in a process group of its
// own, and when it is still running at the deadline the whole group is
// killed and the run is reported as timed out, so that a hang fails the
// test instead of blocking the run of the suite.

#include <spawn.h>

#include <string>
#include <vector>

namespace kro_test {

struct RunSpec {
    std::string program;                  // host path, run as it is
    std::vector<std::string> arguments;   // argv[1...]; argv[0] is `argv0`
    std::string argv0;                    // empty: the program path
    std::vector<std::string> environment; // "NAME=value", the whole environment
    std::string cwd;                      // empty: the test's own
    // >= 0: a socket pair is made and its child end is this descriptor
    // number in the child (for KROSCAN_COMn=fd:N); what the program sends
    // there is collected as the caller's byte stream.
    int caller_fd = -1;
    // The caller has hung up before the program starts: the far end of the
    // socket pair is closed at once.
    bool caller_gone = false;
    // >= 0: the test's end of the caller's line is closed once that many
    // bytes have come in (the caller hangs up in the middle of the run).
    long caller_hangs_up_after = -1;
    // Sent down the caller's line at the start: what the socket takes at
    // once; the rest of a flood is dropped.
    std::string caller_sends;
    // Standard input a pipe that stays open, without data, until the
    // program ends (a link on "stdio" then keeps its carrier).
    bool stdin_pipe = false;
    std::string stdin_path; // standard input from this file; empty: /dev/null
    // Standard output a pseudo terminal, read as `out`.
    bool stdout_on_pty = false;
    // Started with descriptors 0, 1 and 2 closed, as some BBS spawners
    // start a door: `out` and `err` stay empty.
    bool standard_handles_closed = false;
    // Non-empty: this directory open on descriptor 3, with
    // KROSCAN_RUN_LOCK=3, as every program a run of KRO-SCAN starts
    // inherits the run's work directory (not with caller_fd 3).
    std::string run_directory;
    // Past this many seconds the program's process group is killed. The
    // default stays below the suite's own limit for one test, so that the
    // runner, not the suite, ends a hang and nothing of it is left running.
    int deadline_seconds = 240;
};

struct RunResult {
    int exit_status = -1;   // exit code, -1 when it did not exit normally
    int signal = 0;         // the signal that ended it
    std::string out;        // standard output
    std::string err;        // standard error
    std::string caller;     // the caller's byte stream
    bool timed_out = false; // killed at the deadline
};

RunResult run_program(const RunSpec& spec);

// A program started by `start_program`, to be collected by `finish_programs`.
struct StartedProgram {
    int pid = -1;
    int fds[3] = {-1, -1, -1}; // the test's ends of standard output, error and the caller's line
    int stdin_fd = -1;         // the test's end of a standard-input pipe
    long hang_up_after = -1;   // RunSpec's caller_hangs_up_after
};

// Starts the program and returns at once.
StartedProgram start_program(const RunSpec& spec);
// Collects every started program at once (their pipes are drained side by
// side, so none of them blocks on a full pipe while another is waited for),
// with one deadline for all of them.
std::vector<RunResult> finish_programs(std::vector<StartedProgram>& started, int deadline_seconds);

// The path of a program this build made, by its name ("kro-install").
std::string built_program(const std::string& name);

// That program run with `arguments`, in the test's own working directory,
// with base_environment() and nothing else.
RunResult run_built(const std::string& name, const std::vector<std::string>& arguments);

// "NAME=value" entries from the test's own environment worth passing on
// (ASan/UBSan options, TMPDIR); the program gets nothing else by default.
std::vector<std::string> base_environment();

// The test's own environment, whole, as "NAME=value" entries.
std::vector<std::string> inherited_environment();

// `extra` merged into `environment`: an extra "NAME=value" replaces the
// entry of that name; a bare "NAME" unsets it.
void merge_environment(std::vector<std::string>& environment,
                       const std::vector<std::string>& extra);

// The attributes every program started by the tests gets: SIGPIPE and
// SIGHUP back at their defaults, no signal blocked; with
// `own_process_group`, a process group of its own (to be killed whole).
// The caller destroys them.
void init_spawn_attributes(posix_spawnattr_t& attributes, bool own_process_group);

// argv[0] (`argv0`, or the program path) followed by the arguments.
std::vector<std::string> command_words(const RunSpec& spec);

// Pointers to the words' characters, ended by a null pointer, as argv and
// envp take them. The words must outlive the result.
std::vector<char*> c_strings(std::vector<std::string>& words);

} // namespace kro_test
