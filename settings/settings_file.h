#pragma once
// The board's settings file, kro-scan.conf in the scanner's home
// (protocol/scanner_home.h): one
// setting a line, "NAME = value", blanks around the name and the value
// not counted; a line whose first character other than a blank is "#" is
// a comment, as is an empty one. The names and what each takes are the
// board's settings (protocol/board_settings.h). A line that is none of
// these is a problem with its line number: the events never judge an
// upload with a setting they had to guess.

#include <string>
#include <vector>

#include "protocol/board_settings.h"

// What a settings file may hold at most: a larger one is no settings file.
inline constexpr size_t settings_file_limit = 64 * 1024;

struct SettingsProblem {
    int line = 0;     // the line it is on, from 1; 0: the file as a whole
    std::string text; // what is wrong, and how to mend it
};

struct SettingValue {
    const protocol::Setting* setting = nullptr;
    std::string value;
    int line = 0;
};

struct SettingsFile {
    std::vector<SettingValue> values; // in the file's order, each setting once
    std::vector<SettingsProblem> problems;
};

// Reads the text of a settings file.
SettingsFile read_settings_text(const std::string& text);

// Reads the file at `path`. A file that is not there holds nothing: every
// setting has its default. One that cannot be read, or is larger than
// settings_file_limit, gives one problem of the file as a whole. Returns
// the problem count.
size_t load_settings_file(const std::string& path, SettingsFile& file);

// "PATH line N: TEXT", or "PATH: TEXT" for the file as a whole.
std::string describe_problem(const std::string& path, const SettingsProblem& problem);

// The value the file gives `setting`, or null.
const SettingValue* find_setting(const SettingsFile& file, const protocol::Setting& setting);
