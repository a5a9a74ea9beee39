#pragma once
// The one way the layer starts a host program: no shell, no search, in a
// session of its own without a controlling terminal, default signal
// dispositions, none of the parent's descriptors but the three given.
// spawn() and system() stand on it, and so do the tool adapters.

namespace dos {

struct ChildSpec {
    const char* host_program = nullptr; // host path, run as it is
    char* const* argv = nullptr;        // null-terminated
    int stdin_fd = -1;                  // -1: /dev/null
    int stdout_fd = -1;        // -1: the console device (/dev/null while video access is off)
    int stderr_fd = -1;        // -1: as stdout
    const char* cwd = nullptr; // host directory, or null for the current one
    unsigned timeout_s = 0;    // 0: wait for ever; else the child's session is killed then
    // 0: no limit; else no file the child writes may grow past this many
    // bytes (a write past it fails, and the child gets SIGXFSZ) and it
    // leaves no core file.
    unsigned long long max_file_bytes = 0;
    // When set, asked about ten times a second while the child runs: false
    // ends the child's session at once, as a time-out does.
    bool (*keep_going)(void* context) = nullptr;
    void* keep_going_context = nullptr;
};

struct ChildResult {
    int exit_code = 0;      // when it exited
    int signal = 0;         // when a signal ended it (also after a time-out)
    bool timed_out = false; // killed because it ran past timeout_s
    bool stopped = false;   // killed because keep_going answered false
};

// Starts the child and waits for it. 0 when it ran (see result), -1 when
// it could not be started, with dos::error set (err_not_found,
// err_no_memory, err_access, err_bad_format...).
int run_child(const ChildSpec& spec, ChildResult& result);

} // namespace dos
