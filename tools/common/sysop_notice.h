#pragma once
// What an adapter says when it fails, for the sysop: the standard error the
// system never shows (the local screen is held while a tool runs) also goes
// to the system log, ident "kro-scan", and to the notes file an event
// program asks for, which it shows on the board's console after the run.
//
//   KROSCAN_SYSLOG_SOCKET  the system log's datagram socket (default /dev/log)
//   KROSCAN_TOOL_NOTES     a host file each line is appended to (unset: none)

namespace tools {

// Sends one line to the system log as "kro-scan[pid]: text", facility
// user, priority warning. Never waits: a log that is not there or full
// loses the line.
void syslog_line(const char* text);

// From now on every line written to stderr also reaches the system log and
// the notes file, prefixed "TOOL: " unless it begins with that already.
void tee_stderr(const char* tool);

} // namespace tools
