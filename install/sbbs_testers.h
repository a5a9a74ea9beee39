#pragma once
// KRO-SCAN's upload testers in a Synchronet board's ctrl/file.ini.
//
// Two "[tester:N]" sections for every name with an extension
// ("extension=*", which the board matches as "*.*"), run as native programs
// (ex_mode 0x4000, which also hands them the node's relay to the caller):
//
//   cmd=HOME/kro-status-event %# %1 %H %z %F          the judge
//   cmd=HOME/kro-status-event --confirm %# %z %F      the check after it
//
// The board runs a line without a shell only while it holds none of
// '<', '>', '|', ';' and '"', and splits it at every space; nothing the
// caller chose but the upload's path (%F, unquoted) is on it, and the
// caller's alias is read from the user base instead. The board cuts a cmd
// at 100 characters as it loads, silently. KRO-SCAN's sections are those
// whose cmd starts with its event's path: a re-run replaces them, and every
// other byte of the file stays.

#include <string>
#include <vector>

#include "status_event/sbbs_ini.h"

// The board's longest cmd.
constexpr size_t tester_cmd_limit = 100;

// The two cmd lines for the event at `event_path`, or empty when the path
// holds a character the line cannot carry as one plain word (a blank, a
// control character, '%' or one that makes the board use a shell) or a
// line would be longer than the board takes.
std::vector<std::string> tester_cmds(const std::string& event_path);

// Whether the tester is one of KRO-SCAN's for the event at `event_path`:
// its cmd's program is that path.
bool is_kro_scan_tester(const sbbs::IniTester& tester, const std::string& event_path);

struct TesterEdit {
    std::string text;                // the new file
    std::string without;             // the file without KRO-SCAN's sections
    int removed = 0;                 // KRO-SCAN's sections taken out
    std::vector<std::string> added;  // the sections put in ("tester:3", ...)
    std::vector<std::string> others; // the other testers that run on ZIPs, by cmd
};

// Takes KRO-SCAN's sections for `event_path` out of the file.ini text and
// puts the two of `cmds` in after the file's last tester, numbered after the
// others (or at its end, before an "!eof"), in the file's own line ends.
TesterEdit set_testers(const std::string& ini, const std::string& event_path,
                       const std::vector<std::string>& cmds);
