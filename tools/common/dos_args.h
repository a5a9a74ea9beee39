#pragma once
// DOS path arguments of the tool command lines, mapped onto the host
// through the same path rules as the program (both separators, case,
// 8.3 aliases, drive mapping).

#include <string>

namespace tools {

// An existing file. Returns 0 and the host path, or -1.
int map_existing(const std::string& dos_path, std::string& host);

// A directory argument written with its trailing "\" (or "/"), or without.
// Returns 0 and the host path of the existing directory, or -1.
int map_directory(const std::string& dos_path, std::string& host);

// True when the text ends in a path separator.
bool ends_in_separator(const std::string& dos_path);

} // namespace tools
