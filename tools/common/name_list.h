#pragma once
// The ad list handed to the archivers: one member name per line, CR LF or
// LF, matched against the stored names without regard to case. A name
// without a directory matches a member of that name in any directory; "*"
// and "?" work as DOS wildcards.

#include <string>
#include <vector>

namespace tools {

// Reads the names of a list file (blank lines and surrounding blanks
// dropped). Returns 0, or -1 when the file cannot be read.
int read_name_list(const std::string& host_path, std::vector<std::string>& names);

// Splits a list given as text (standard input of LHA d).
std::vector<std::string> split_name_list(const std::string& text);

// Case-insensitive DOS wildcard match of `pattern` against `text`.
bool wildcard_match(const std::string& pattern, const std::string& text);

// The last component of a stored name ("/" and "\" both separate).
std::string base_name(const std::string& stored);

// True when the stored member name is named by one of `names`.
bool member_named(const std::vector<std::string>& names, const std::string& stored);

} // namespace tools
