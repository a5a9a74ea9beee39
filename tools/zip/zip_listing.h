#pragma once
// The brief verbose listing of a ZIP archive ("PKZIP -vb"), written from
// the members that "unzip -Zl -T" reports: a header line, a separator, one
// line per member, a footer line and the totals.

#include <string>
#include <vector>

namespace tools {

struct ZipMember {
    unsigned long length = 0; // uncompressed size
    unsigned long size = 0;   // compressed size
    std::string method;       // unzip's short name: stor, defN, ...
    std::string stamp;        // yyyymmdd.hhmmss
    std::string name;         // stored name
};

// Reads the member lines of "unzip -Zl -T" output.
std::vector<ZipMember> parse_zipinfo(const std::string& output);

// The listing of `members`, lines ending in CR LF.
std::string brief_listing(const std::vector<ZipMember>& members);

} // namespace tools
