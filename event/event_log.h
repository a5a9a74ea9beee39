#pragma once
// The event's own word to the sysop: one line in the node's sysop log
// (beside KRO-SCAN's report), one on the board's console or log (the
// event's standard error, which the board takes as its own output), and
// one in the system log.

#include <string>
#include <vector>

// Appends `line` and CR LF to the host file `log_path` under its lock, as
// the nodes' appends to one log are made. Nothing when the path is empty.
void append_sysop_log(const std::string& log_path, const std::string& line);

// "PROGRAM: " and the line on standard error (`program` the event's own
// name, "kro-wwiv5-event"; empty where the board puts the program's name
// before each line itself), and the line in the system log.
void tell_sysop(const std::string& program, const std::string& line);

// Each of `lines` in the sysop log ("(*) " before it) and to tell_sysop
// ("NODE: " before it): the event's notes on its settings and on what an
// earlier run left behind.
void tell_sysop_lines(const std::string& program, const std::string& log_path,
                      const std::string& node, const std::vector<std::string>& lines);

// Shows the adapters' notes of this run on standard error, "kro-scan: "
// before each line, and removes the file. Adds to `viruses` each name
// SCAN's lines there give (protocol/scan_finding.h) that it does not hold.
void relay_tool_notes(const std::string& notes_path, std::vector<std::string>& viruses);
