#pragma once
// Starting one program for a measurement: fork and exec with a working
// directory, a whole environment, standard input and output from files and
// optionally one more inherited descriptor; the wall time from start to
// end, the CPU time of the process alone and of it with its children.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Launch {
    std::string program;                  // host path, run as it is
    std::vector<std::string> argv;        // argv[0] included
    std::vector<std::string> environment; // "NAME=value", the whole of it
    std::string cwd;                      // empty: ours
    std::string stdin_path = "/dev/null";
    std::string stdout_path = "/dev/null"; // opened for writing, truncated
    bool stdout_append = false;
    std::string stderr_path = "/dev/null";
    int pass_fd = -1; // >= 0: this descriptor of ours becomes fd 3 of the child
};

struct Outcome {
    int exit_code = -1;          // -1 when it did not exit normally
    int64_t wall_ns = 0;         // from just before fork to its end
    int64_t own_cpu_ns = 0;      // the process alone (its scheduler run time)
    int64_t total_cpu_ns = 0;    // user + system of it and every child it waited for
    int64_t children_cpu_ns = 0; // total less own
};

// Runs the program to its end. Returns false when it could not be started.
bool launch(const Launch& spec, Outcome& outcome);

// In a forked child: its descriptors and directory set up as `spec` says,
// then the exec (exit status 126 when the set-up failed, 127 when the exec
// did). `argv` and `envp` are `spec`'s, null-terminated.
[[noreturn]] void exec_launch(const Launch& spec, char* const argv[], char* const envp[]);

// The words as the null-terminated array exec takes; the pointers are
// `words`' own, valid while it lives unchanged.
std::vector<char*> exec_words(const std::vector<std::string>& words);

// A whole file's bytes, or what could be read of it (a measurement's
// input, made by the bench itself).
std::string whole_file(const std::string& path);

// Monotonic clock in nanoseconds.
int64_t now_ns();

// The environment of this process that a child would get ("NAME=value").
std::vector<std::string> own_environment();

} // namespace bench
