#pragma once
// Debian arj's own listings, read back: the members of "arj v" (to hold
// the adapter's header walk against what the archiver reads), and the
// "arj l" listing made into one line per member, as the DOS archiver wrote
// it (Debian's puts a name longer than 12 characters on a line of its own).

#include <string>
#include <vector>

namespace tools {

struct ArjListed {
    std::string name;
    unsigned long long original = 0;
};

// The entries of "arj v" output, in order. Returns 0, or -1 when the text
// does not hold a listing that reaches its closing line.
int parse_arj_verbose(const std::string& text, std::vector<ArjListed>& entries);

// The "arj l" output with every name that stands on a line of its own
// joined to the line of figures under it, so that the entries between the
// two separator lines are one line per member.
std::string one_line_per_member(const std::string& listing);

} // namespace tools
