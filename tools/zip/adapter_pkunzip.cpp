// PKUNZIP on Debian's unzip:
//   PKUNZIP -t A     test              unzip -tq, its warnings passed
//   PKUNZIP -o A D\  extract into D    unzip -j through staging, never replacing
// An extraction leaves a note in D's state directory (uncertified_note.h)
// unless every member unzip lists came out whole and every other byte of
// the archive is accounted for (zip_layout.h): the test fails, and the
// extraction stays uncertified, for an archive whose structures the walk
// cannot rely on or whose uncovered bytes hold an archive; other uncovered
// bytes (a self-extractor's stub) come out as a file of their own for the
// scan.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/remove_tree.h"
#include "tools/adapters.h"
#include "tools/arc/arc_archive.h"
#include "tools/common/dos_args.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/extract_limit.h"
#include "tools/extract/safe_extract.h"
#include "tools/extract/uncertified_note.h"
#include "tools/extract/uncovered_bytes.h"
#include "tools/zip/zip_end_record.h"
#include "tools/zip/zip_extract_check.h"
#include "tools/zip/zip_inventory.h"
#include "tools/zip/zip_layout.h"
#include "tools/zip/zip_listing.h"
#include "tools/zip/zip_test_report.h"
#include "tools/zip/zip_uncovered.h"
#include "tools/zip/zip_words.h"

namespace tools {

namespace {

constexpr const char* unzip_program = "/usr/bin/unzip";

// What the central directory lists, as zipinfo reads it. An archive whose
// directory cannot be read lists nothing, and says so in `doubt`.
ExpectedFiles listed_files(const std::string& archive) {
    std::string out;
    ToolRun run = run_tool_capture(unzip_program, {"-Zl", "-T", "-C", archive}, out);
    if (!zip_listing_ran(run)) {
        ExpectedFiles none;
        none.doubt =
            "unzip could not list the archive (" + std::to_string(archiver_code(run)) + ")";
        return none;
    }
    return expected_files(parse_zipinfo(out), zipinfo_entry_count(out));
}

// The open note of one extraction and whether anything was put in it.
struct Note {
    std::string path;
    bool doubted = false;
    void doubt(const std::string& reason) {
        add_uncertified_reason(path, reason);
        doubted = true;
    }
};

// Runs unzip into a staging directory inside `target` and moves what came
// out into `target`. Every doubt goes into the note; returns unzip's code,
// or archiver_failed.
int extract(const std::string& archive, const std::string& target, Note& note) {
    // The archive's structures first: where they cannot be relied on, no
    // byte outside the members can be accounted for.
    ZipLayout layout;
    bool walked = false;
    if (read_zip_layout(archive, layout) != 0) {
        note.doubt(archive + ": not a ZIP archive: no end record can be read");
    } else if (!layout.doubt.empty()) {
        note.doubt(archive + ": " + layout.doubt);
    } else {
        walked = true;
    }
    // unzip writes every member in one run: what the archive declares must
    // fit before it starts, no file it writes may grow past what is left,
    // and what the staging directory holds is watched while it runs
    // (declared sizes can lie). Every entry the directory holds counts
    // before unzip lists them, so that no listing is larger than what an
    // upload may extract.
    ExtractBudget budget = extraction_budget(target);
    if (!budget_allows(budget, 0, layout.entries.size())) {
        note.doubt(archive + ": past the extraction limit");
        return archiver_failed;
    }
    const ExpectedFiles expected = listed_files(archive);
    if (!expected.doubt.empty()) {
        note.doubt(archive + ": " + expected.doubt);
    }
    if (!budget_allows(budget, expected.bytes, expected.lengths.size())) {
        note.doubt(archive + ": past the extraction limit");
        return archiver_failed;
    }
    std::string staging;
    if (make_staging(target, staging) != 0) {
        note.doubt(archive + ": no staging directory");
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
        note.doubt(archive + ": past the extraction limit");
        posix::remove_tree(staging);
        return archiver_failed;
    }
    if (run.timed_out) {
        note.doubt(archive + ": unzip stopped at the time limit");
    } else if (code != 0 && code != 1) {
        note.doubt(archive + ": unzip answered " + std::to_string(code));
    }
    if (links_to_files(staging) != 0) {
        note.doubt(archive + ": a link member could not be written as a file");
    }
    std::vector<std::string> extracted;
    regular_files_below(staging, extracted);
    for (const std::string& file : extracted) {
        if (holds_arc_archive(file)) {
            note.doubt(archive + ": a member is an ARC archive, which nothing here looks into");
            break;
        }
    }
    const std::string missing = missing_files(expected, regular_file_sizes(staging));
    if (!missing.empty()) {
        note.doubt(archive + ": " + missing);
    }
    if (settle_staging(staging, target) < 0) {
        note.doubt(archive + ": not every file could be moved out of staging");
        return archiver_failed;
    }
    // Every archive in the file must be one the walk accounts for, and the
    // bytes no member holds are scanned on their own, counted against the
    // upload's budget like a member.
    if (walked) {
        const std::string reason =
            account_for_uncovered(archive, archive_layout_of(layout), target, budget);
        if (!reason.empty()) {
            note.doubt(archive + ": " + reason);
        }
    }
    return code;
}

// Whether unzip's 5 means only that encrypted members could not be
// tested: the test again, member by member, against zipinfo's count.
bool only_passwords_are_missing(const std::string& archive) {
    std::string info;
    if (!zip_listing_ran(run_tool_capture(unzip_program, {"-Zl", "-T", archive}, info))) {
        return false;
    }
    std::string report;
    ToolRun run = run_tool_capture(unzip_program, {"-t", archive}, report);
    return run.started && !run.timed_out && run.exit_code == 5 &&
           only_passwords_missing(report, zipinfo_entry_count(info));
}

// unzip's test, passed when it answers 0 or 1 (a warning: a self-
// extractor's stub in front, an empty archive; its checks of the members
// all passed) or 5 for encrypted members alone, and only for an archive
// whose every byte is accounted for: its end one that every reader finds
// in the same place, no archive in its uncovered bytes. A file with no end
// record at all is unzip's to answer.
int test_archive(const std::string& archive) {
    ZipEnd end;
    if (read_zip_end(archive, end) == 0 && end.offset >= 0) {
        ZipLayout layout;
        std::string why;
        if (account_for_zip(archive, layout, why) != 0) {
            fprintf(stderr, "%s: %s\n", archive.c_str(), why.c_str());
            return archiver_failed;
        }
    }
    int code = archiver_code(run_tool(unzip_program, {"-tq", archive}));
    if (code == 5 && only_passwords_are_missing(archive)) {
        fprintf(stderr, "%s: encrypted members left untested: no password\n", archive.c_str());
        return 0;
    }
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
    // An upload's extraction starts from none of what an earlier upload
    // left in the state directory (its notes, its budget).
    begin_extraction(archive, target);
    // The note stands until every listed member is known to have come out
    // whole: whatever stops this process before then leaves it for SCAN.
    Note note;
    if (open_uncertified_note(target, archive, note.path) != 0) {
        // Nothing is extracted that no note could doubt; the archive's copy
        // (where it fits) still goes to the scanner.
        fprintf(stderr, "%s: cannot note the extraction there; nothing extracted\n",
                target.c_str());
        return finish_extraction(archiver_failed, archive, target);
    }
    int code = extract(archive, target, note);
    // unzip's 1 is a warning after which every member came out.
    if (note.doubted && (code == 0 || code == 1)) {
        code = archiver_failed;
    }
    if (!note.doubted) {
        withdraw_uncertified_note(note.path);
    }
    finish_extraction(code == 1 ? 0 : code, archive, target);
    return code;
}

} // namespace tools
