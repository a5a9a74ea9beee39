// PKUNZIP on Debian's unzip:
//   PKUNZIP -t A     test              unzip -tq
//   PKUNZIP -o A D\  extract into D    unzip -j through staging, never replacing

#include <cstdio>

#include "tools/adapters.h"
#include "tools/dos_args.h"
#include "tools/safe_extract.h"
#include "tools/tool_runner.h"
#include "tools/zip_words.h"

namespace tools {

namespace {

constexpr const char* unzip_program = "/usr/bin/unzip";

int extract(const std::string& archive, const std::string& target) {
    std::string staging;
    if (make_staging(target, staging) != 0) {
        return archiver_failed;
    }
    // -j flattens, -B keeps every member that shares a name (as NAME~,
    // NAME~1...), so none can hide behind another; the staging step then
    // gives each a name of its own in the target.
    int code =
        archiver_code(run_tool(unzip_program, {"-qq", "-o", "-B", "-j", archive, "-d", staging}));
    if (settle_staging(staging, target) < 0) {
        return archiver_failed;
    }
    return code;
}

} // namespace

int pkunzip_main(const Words& words) {
    ZipLine line = parse_zip_line(words);
    if (line.paths.empty()) {
        fprintf(stderr, "usage: PKUNZIP -t archive | PKUNZIP -o archive directory\\\n");
        return archiver_failed;
    }
    std::string archive;
    if (map_existing(line.paths[0], archive) != 0) {
        fprintf(stderr, "%s: archive not found\n", line.paths[0].c_str());
        return archiver_failed;
    }
    if (has_option(line, "t")) {
        return archiver_code(run_tool(unzip_program, {"-tq", archive}));
    }
    std::string target;
    if (line.paths.size() < 2 || map_directory(line.paths[1], target) != 0) {
        fprintf(stderr, "target directory not found\n");
        return archiver_failed;
    }
    int code = extract(archive, target);
    // unzip's 1 is a warning after which every member came out.
    finish_extraction(code == 1 ? 0 : code, archive, target);
    return code;
}

} // namespace tools
