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

// Returns 0 with the entries, or -1 when the text is not lsar's JSON.
int parse_lsar_json(const std::string& json, std::vector<LsarEntry>& entries);

} // namespace tools
