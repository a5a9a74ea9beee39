#pragma once
// The members that "lsar -j" reports, read from its JSON.

#include <cstddef>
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

// The most of lsar's listing an adapter holds: lsar is stopped there, and a
// listing of this size or more is refused, never read in part. lsar writes
// about 750 bytes for a member of a short name and up to 6.9 KB for one of
// the longest names ZOO stores (every byte of the name and the directory
// again as a \u escape), so this holds 20,000 members of DOS names, or
// some 2,400 of the longest names. The tree read from it is at most about
// as large again, so the adapter holds some 36 MB at most with both.
constexpr size_t lsar_listing_cap = size_t{16} << 20;

// Returns 0 with the entries, or -1 (and none) when the text is not lsar's
// JSON: not JSON at all, cut short, without its list of members, listing
// more members than an upload may extract and one more, or of
// lsar_listing_cap bytes or more.
int parse_lsar_json(const std::string& json, std::vector<LsarEntry>& entries);

} // namespace tools
