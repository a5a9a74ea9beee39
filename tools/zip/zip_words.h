#pragma once
// The words of a PKZIP or PKUNZIP command line: options behind "-" (or
// "/"), the "@" list argument, the paths.

#include <string>
#include <vector>

#include "tools/adapters.h"
#include "tools/common/tool_runner.h"

namespace tools {

struct ZipLine {
    std::string options;            // every option letter, lower case, in order
    std::vector<std::string> paths; // archive, then target directory
    std::string list;               // "@" argument without the "@"
    bool has_list = false;
};

ZipLine parse_zip_line(const Words& words);

inline bool has_option(const ZipLine& line, const char* letters) {
    return line.options.find(letters) != std::string::npos;
}

// Whether unzip or zipinfo listed an archive: 1 is a warning after which
// the whole listing follows (a self-extractor's stub in front, an empty
// archive).
inline bool zip_listing_ran(const ToolRun& run) {
    return run.started && !run.timed_out && (run.exit_code == 0 || run.exit_code == 1);
}

// The stored names of a ZIP archive (unzip -Z1). Returns 0, or the
// adapter's failure code.
int zip_member_names(const std::string& archive, std::vector<std::string>& names);

} // namespace tools
