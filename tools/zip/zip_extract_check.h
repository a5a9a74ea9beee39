#pragma once
// Whether an extraction by unzip came out whole: the files the central
// directory lists (as zipinfo reports them) set against the regular files
// unzip left in its staging directory, by number and by size. A member
// that did not come out as a regular file of its listed length, for any
// reason (a password, damage, a link, a full disk, a limit), is one the
// scan never saw.

#include <string>
#include <vector>

#include "tools/zip/zip_listing.h"

namespace tools {

// What unzip is to write under -j: the length of every listed member but
// directory entries, and why the listing cannot be relied on (empty when
// it can).
struct ExpectedFiles {
    std::vector<unsigned long long> lengths;
    unsigned long long bytes = 0;
    std::string doubt;
};

// From the members of "unzip -Zl" output and the entry count its header
// gives (-1 when there was none).
ExpectedFiles expected_files(const std::vector<ZipMember>& members, long entry_count);

// unzip makes a link of a member stored as a Unix symlink; a DOS tool
// writes the member's data (the link's target) as a plain file. Every
// link below `directory` becomes that file, so that the scan sees its
// bytes and the member counts as extracted. Returns 0, or -1 when one
// could not be replaced.
int links_to_files(const std::string& directory);

// The sizes of the regular files below `directory` (links not followed).
std::vector<unsigned long long> regular_file_sizes(const std::string& directory);

// Empty when `sizes` are the expected lengths, in any order; otherwise
// what is missing, one line of text.
std::string missing_files(const ExpectedFiles& expected, std::vector<unsigned long long> sizes);

} // namespace tools
