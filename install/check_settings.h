#pragma once
// kro-install --check: the board's settings file as the event reads it,
// and the settings of the environment the check runs in, which count
// instead of the file's as the BBS's own would.

#include <string>

#include "install/check_report.h"
#include "settings/settings_file.h"

// Reads the home's settings file into `settings`; a line for the file and
// one for each problem, each setting the environment gives, and each it
// gives in a form its reader does not take.
void check_settings(const std::string& home, SettingsFile& settings, CheckReport& report);
