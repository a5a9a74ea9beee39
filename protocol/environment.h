#pragma once
// The environment a program that runs KRO-SCAN hands on to it (the WWIV 5
// event sets every one of these; a sysop or a test may as well), and that
// KRO-SCAN, the layer under it and the tool adapters read.

#include <cstdio>

namespace protocol {

// The BBS node: KRO-SCAN names its session file by it (CHAIN.nnn).
inline constexpr char instance_variable[] = "WWIV_INSTANCE";

// KROSCAN_DRIVE_X: the host directory that DOS drive X stands for.
inline constexpr char drive_variable_prefix[] = "KROSCAN_DRIVE_";

// KROSCAN_COMn: what the line side of COM port n is attached to.
inline constexpr char com_variable_prefix[] = "KROSCAN_COM";

// A COM port's setting for a caller's raw telnet connection on descriptor
// N: "telnet:N".
inline constexpr char telnet_link_prefix[] = "telnet:";

// A COM port's setting for an inherited socket, pipe or pty on descriptor N
// whose bytes reach the caller as they are: "fd:N".
inline constexpr char fd_link_prefix[] = "fd:";

// The file KRO-SCAN appends each upload's verdict line to (verdict_line.h);
// a DOS path.
inline constexpr char verdict_variable[] = "KROSCAN_VERDICT";

// The host file every adapter appends each line of its diagnostics to.
inline constexpr char tool_notes_variable[] = "KROSCAN_TOOL_NOTES";

// "3" in every program a run of KRO-SCAN starts: descriptor 3 is the run's
// work directory, open and locked for the run (platform/dos/run_lock.h).
inline constexpr char run_lock_variable[] = "KROSCAN_RUN_LOCK";

// Whole seconds one adapter may take, every tool it runs included.
inline constexpr char tool_timeout_variable[] = "KROSCAN_TOOL_TIMEOUT";

// Whole seconds all the adapters of one upload may take together, from
// the start of its first (its own test) to the end of its last.
inline constexpr char upload_timeout_variable[] = "KROSCAN_UPLOAD_TIMEOUT";

// Set by a run of the program for its children: the descriptor on which a
// child (a tool adapter) may declare one process of its own that the run
// keeps for the rest of the upload (platform/dos/kept_children.h).
inline constexpr char keep_fd_variable[] = "KROSCAN_KEEP_FD";

// A variable's name made of its prefix and a drive letter or port number.
struct VariableName {
    char text[24];
};

// "KROSCAN_DRIVE_X" for drive `letter`, as given.
inline VariableName drive_variable(char letter) {
    VariableName name{};
    std::snprintf(name.text, sizeof name.text, "%s%c", drive_variable_prefix, letter);
    return name;
}

// "KROSCAN_COMn" for port `com`.
inline VariableName com_variable(int com) {
    VariableName name{};
    std::snprintf(name.text, sizeof name.text, "%s%d", com_variable_prefix, com);
    return name;
}

} // namespace protocol
