#pragma once
// The board's settings as an event takes them before each upload: the
// settings file of the scanner's home read, what it gives handed on to
// KRO-SCAN and the adapters as their environment (a variable the BBS
// passes counts instead), and where the quarantine is. A line the file
// cannot give is never guessed at: the event names it in the logs and
// quarantines the upload unjudged.

#include <string>
#include <vector>

#include "settings/settings_file.h"

struct EventSettings {
    std::string path; // the settings file
    SettingsFile file;
    std::string quarantine_dir;
    // Each problem of the file as the logs give it: "PATH line N: ...".
    std::vector<std::string> problems;
};

// Reads the settings file of the scanner's home `home` and hands its
// settings on to the environment.
EventSettings load_event_settings(const std::string& home);

// Why an upload is not judged with these settings ("" when it may be).
std::string settings_reason(const EventSettings& settings);
