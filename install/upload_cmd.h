#pragma once
// The UPLOAD_CMD line of a WWIV 5 board's wwiv.ini.
//
// WWIV pastes its codes into the line as they are and hands it to
// /bin/bash -c. Its file-name filter lets "( ) $ & ! # % = [ ] { } ~" and
// more through, never "'", so every code stands in single quotes, where
// bash takes every character but "'" as it is. WWIV's ini reader cuts a
// line at ";", strips one pair of double quotes around a whole value and
// takes '"""' as the start of a multi-line value: the line holds none of
// these, nor a "%" that is not one of the codes.

#include <string>
#include <vector>

// The value for the event program at `event_path`:
//   'EVENT' '%1' '%2' '%3' '%4' '%H' '%N'
// Empty when the path holds a character the line cannot carry (a single
// or double quote, "%", ";", a control character).
std::string upload_cmd_value(const std::string& event_path);

struct IniEdit {
    std::string text;                    // the new file
    int replaced = 0;                    // UPLOAD_CMD lines of [WWIV] replaced (0: one added)
    std::vector<std::string> overriding; // [WWIV-n] sections with an UPLOAD_CMD of their own
};

// Sets UPLOAD_CMD in the [WWIV] section of the ini text: every UPLOAD_CMD
// line there is replaced (the last one is the one WWIV reads), or one line
// is added right after the section's header. Every other byte stays. -1
// when the text has no [WWIV] section.
int set_upload_cmd(const std::string& ini, const std::string& value, IniEdit& edit);

struct IniValue {
    std::string section; // "WWIV", "WWIV-3"
    std::string value;   // as WWIV reads it: cut at ";", trimmed, one pair of '"' taken off
    int line = 0;
};

// Every line that sets `key` in the ini text, in the text's order.
std::vector<IniValue> ini_values(const std::string& ini, const std::string& key);
