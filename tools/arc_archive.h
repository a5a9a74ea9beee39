#pragma once
// ARC archives recognised by their content and read without the archiver:
// the stored member names, for deleting exactly the members a list names.

#include <string>
#include <vector>

namespace tools {

// True when the file starts with an ARC member header (or its end mark).
bool is_arc(const std::string& bytes);

// The stored names in archive order. Returns 0, or -1 when damaged or cut
// (the names read so far are in `names`).
int read_arc_names(const std::string& bytes, std::vector<std::string>& names);

} // namespace tools
