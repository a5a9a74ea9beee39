#pragma once
// The member headers of an ARJ archive, read without the archiver: the
// stored names exactly as they stand, in archive order (the order the
// archiver numbers them in).

#include <string>
#include <vector>

namespace tools {

struct ArjMember {
    std::string name;  // stored name, its own separators
    int file_type = 0; // 0 binary, 1 text, 3 directory, ...
};

// Walks the headers. Returns 0 when the archive was read to its end
// marker, -1 when it is no ARJ archive or is cut or damaged (the members
// read so far are in `members`).
int read_arj_members(const std::string& bytes, std::vector<ArjMember>& members);

} // namespace tools
