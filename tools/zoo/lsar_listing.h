#pragma once
// The members that "lsar -j" reports, read from its JSON.

#include <string>
#include <vector>

namespace tools {

struct LsarEntry {
    long index = -1;        // XADIndex, what "unar -i" takes
    std::string name;       // XADFileName
    bool directory = false; // XADIsDirectory
    bool link = false;      // XADIsLink (and hard links)
    bool resource_fork = false;
    unsigned long long size = 0; // XADFileSize
    bool has_size = false;
};

// Returns 0 with the entries, or -1 (and none) when the text is not lsar's
// JSON: not JSON at all, cut short, without its list of members, or listing
// more members than an upload may extract and one more.
int parse_lsar_json(const std::string& json, std::vector<LsarEntry>& entries);

} // namespace tools
