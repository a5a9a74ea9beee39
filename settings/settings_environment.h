#pragma once
// The settings a board runs with: the environment's value where the BBS
// passes one (not empty), else the settings file's, else the default.

#include <string>
#include <vector>

#include "settings/settings_file.h"

enum class SettingSource { environment, file, none };

struct EffectiveSetting {
    SettingSource source = SettingSource::none;
    std::string value; // empty with SettingSource::none: the reader's default
    int line = 0;      // SettingSource::file: its line
};

// Where `setting` comes from, and its text.
EffectiveSetting effective_setting(const SettingsFile& file, const protocol::Setting& setting);

// Sets each of the file's settings in the environment (inherited by what
// is started next) where the environment has none. Returns the names the
// environment kept against the file.
std::vector<std::string> hand_on_settings(const SettingsFile& file);
