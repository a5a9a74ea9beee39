#pragma once
// Runs a built program the way a BBS starts it: posix_spawn, no shell, a
// working directory, an environment of the test's choosing, standard input
// /dev/null, and optionally a caller's line as an inherited socket.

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
    // Standard input a pipe that stays open, without data, until the
    // program ends (a link on "stdio" then keeps its carrier).
    bool stdin_pipe = false;
};

struct RunResult {
    int exit_status = -1; // exit code, -1 when it did not exit normally
    int signal = 0;       // the signal that ended it
    std::string out;      // standard output
    std::string err;      // standard error
    std::string caller;   // the caller's byte stream
};

RunResult run_program(const RunSpec& spec);

// "NAME=value" entries from the test's own environment worth passing on
// (ASan/UBSan options, TMPDIR); the program gets nothing else by default.
std::vector<std::string> base_environment();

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
