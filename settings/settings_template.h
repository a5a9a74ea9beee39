#pragma once
// The settings file kro-install writes into a new scanner's home: every
// setting with what it does and its default, commented out, so that a
// sysop changes one by taking the "#" off its line.

#include <string>

#include "protocol/board_settings.h"

// The file for the scanner's home `home` (a host path): its quarantine
// folder is the quarantine's default place.
std::string settings_template(const std::string& home);

// The default the file shows for `setting` (a whole number's default, a
// path's usual place), as it stands after "NAME = ".
std::string shown_default(const protocol::Setting& setting, const std::string& home);
