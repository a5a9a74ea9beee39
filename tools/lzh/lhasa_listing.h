#pragma once
// The members that "lhasa v" lists, read back to hold the adapter's own
// header walk against what lhasa reads.

#include <string>
#include <vector>

namespace tools {

struct LhasaListed {
    std::string method; // "-lh5-", "-lhd-", ...
    unsigned long long original = 0;
    unsigned crc = 0;
};

// The entries between the two separator lines, in order. Returns 0, or -1
// when the text holds no such listing or an entry line cannot be read.
int parse_lhasa_verbose(const std::string& text, std::vector<LhasaListed>& entries);

} // namespace tools
