// PKUNZIP on Debian's unzip:
//   PKUNZIP -t A     test              unzip -tq, its warnings passed
//   PKUNZIP -o A D\  extract into D    unzip -j through staging, never replacing

#include <cstdio>

#include "tools/adapters.h"
#include "tools/dos_args.h"
#include "tools/extract_limit.h"
#include "tools/safe_extract.h"
#include "tools/tool_runner.h"
#include "tools/zip_end_record.h"
#include "tools/zip_listing.h"
#include "tools/zip_words.h"

namespace tools {

namespace {

constexpr const char* unzip_program = "/usr/bin/unzip";

// The sizes and the number of the files the central directory declares
// (directory entries write nothing under -j). An archive whose directory
// cannot be read declares nothing: the size cap of the extraction and
// the count afterwards still hold it.
void declared_files(const std::string& archive, unsigned long long& bytes, unsigned long& files) {
    std::string out;
    ToolRun run = run_tool_capture(unzip_program, {"-Zl", "-T", "-C", archive}, out);
    if (!run_ok(run)) {
        return;
    }
    for (const ZipMember& member : parse_zipinfo(out)) {
        if (member.name.empty() || member.name.back() != '/') {
            bytes += member.length;
            ++files;
        }
    }
}

int extract(const std::string& archive, const std::string& target) {
    // unzip writes every member in one run: what the archive declares must
    // fit before it starts, no file it writes may grow past what is left,
    // and what the staging directory holds is watched while it runs
    // (declared sizes can lie).
    ExtractBudget budget = extraction_budget();
    unsigned long long declared_bytes = 0;
    unsigned long declared_count = 0;
    declared_files(archive, declared_bytes, declared_count);
    if (!budget_allows(budget, declared_bytes, declared_count)) {
        return archiver_failed;
    }
    std::string staging;
    if (make_staging(target, staging) != 0) {
        return archiver_failed;
    }
    // -j flattens, -B keeps every member that shares a name (as NAME~,
    // NAME~1...), so none can hide behind another; the staging step then
    // gives each a name of its own in the target.
    StagingWatch watch{.directory = &staging, .budget = &budget};
    ToolIo io;
    io.max_file_bytes = file_cap(budget);
    io.keep_going = staging_within_budget;
    io.keep_going_context = &watch;
    ToolRun run = run_tool(unzip_program, {"-qq", "-o", "-B", "-j", archive, "-d", staging}, io);
    int code = archiver_code(run);
    unsigned long long written = 0;
    unsigned long files = 0;
    tree_usage(staging, written, files);
    if (run.size_limited || run.stopped || !budget_take(budget, written, files)) {
        budget_exceeded(budget);
        remove_tree(staging);
        return archiver_failed;
    }
    if (settle_staging(staging, target) < 0) {
        return archiver_failed;
    }
    return code;
}

// unzip's test, passed when it answers 0 or 1 (a warning: a self-
// extractor's stub in front, an empty archive; its checks of the members
// all passed), and only for an archive whose end every reader finds in
// the same place.
int test_archive(const std::string& archive) {
    ZipEnd end;
    if (read_zip_end(archive, end) == 0 && end.ambiguous) {
        fprintf(stderr, "%s: more than one end record that tools could take\n", archive.c_str());
        return archiver_failed;
    }
    int code = archiver_code(run_tool(unzip_program, {"-tq", archive}));
    return code == 1 ? 0 : code;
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
        return test_archive(archive);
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
