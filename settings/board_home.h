#pragma once
// A board's scanner's home as a sysop names it to the commands (the board's
// root, which holds it as kroscan/, or the home itself), and the places the
// board's settings give its parts.

#include <string>

#include "settings/settings_file.h"

// The home's folder below a board's root, as kro-install makes it.
inline constexpr char home_folder[] = "kroscan";

// The home of the board at `root`: `root`/kroscan when it holds
// KRO-SCAN.EXE, else `root` when it does. 0 with `home` set (links and ".."
// resolved), else -1 with `problem` set.
int find_scanner_home(const std::string& root, std::string& home, std::string& problem);

// Where the board keeps its quarantine: KROSCAN_QUARANTINE_DIR as the
// environment or the settings file give it, else the home's folder.
std::string quarantine_directory(const std::string& home, const SettingsFile& settings);
