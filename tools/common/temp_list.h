#pragma once
// A temporary list file of exact stored names, one a line, for an
// archiver's list argument; removed when the record goes.

#include <string>
#include <vector>

namespace tools {

struct TempList {
    std::string path; // empty when it could not be made
    TempList() = default;
    TempList(const TempList&) = delete;
    TempList& operator=(const TempList&) = delete;
    ~TempList();
};

// Writes `names` into a fresh temporary file. Returns 0, or -1.
int write_temp_list(const std::vector<std::string>& names, TempList& list);

} // namespace tools
