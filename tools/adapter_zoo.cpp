// ZOO on Debian's lsar and unar:
//   ZOO -test A      test               lsar -t, once A is known to be ZOO
//   ZOO -e A D\      extract into D     member by member, written by us
// unar writes outside its target for names with backslashes, so it never
// names a file here: each member comes through its standard output into a
// file the adapter creates inside D.

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/adapters.h"
#include "tools/dos_args.h"
#include "tools/extract_limit.h"
#include "tools/file_bytes.h"
#include "tools/lsar_listing.h"
#include "tools/safe_extract.h"
#include "tools/tool_runner.h"
#include "tools/zoo_archive.h"

namespace tools {

namespace {

// Lists the archive as JSON, then runs unar once for each file entry, writing straight into the
// target with no staging directory. An early return here leaves the members already written in
// place.
int extract(const std::string& archive, const std::string& target) {
    std::string json;
    ToolRun run = run_tool_capture("/usr/bin/lsar", {"-j", archive}, json);
    std::vector<LsarEntry> entries;
    // lsar's exit code is not a reason to stop: if its listing still parses, the members are
    // tried, and the nonzero code is kept as the starting result.
    if (!run.started || run.timed_out || parse_lsar_json(json, entries) != 0) {
        fprintf(stderr, "cannot list the archive\n");
        return archiver_failed;
    }
    int code = run.exit_code == 0 ? 0 : run.exit_code;
    // Shared by the count and the loop below, so the number checked against the budget is the
    // number of files the loop would create.
    auto written_here = [](const LsarEntry& entry) {
        return !entry.directory && !entry.link && !entry.resource_fork && entry.index >= 0;
    };
    ExtractBudget budget = extraction_budget();
    unsigned long files = 0;
    for (const LsarEntry& entry : entries) {
        files += written_here(entry) ? 1 : 0;
    }
    // Only the file count is checked up front, with 0 for the bytes; sizes are held by the cap on
    // each run and by budget_take after it.
    if (!budget_allows(budget, 0, files)) {
        return archiver_failed;
    }
    for (const LsarEntry& entry : entries) {
        if (!written_here(entry)) {
            continue;
        }
        if (time_spent()) {
            return archiver_failed;
        }
        std::string chosen;
        int fd = create_unique(target, entry.name, chosen);
        if (fd < 0) {
            perror(target.c_str());
            return archiver_failed;
        }
        ToolIo io;
        io.stdout_fd = fd;
        io.max_file_bytes = file_cap(budget);
        // The member is picked by its index, so two entries with the same name stay distinct. -nr
        // keeps unar from unpacking archives found inside.
        ToolRun one =
            run_tool("/usr/bin/unar",
                     {"-q", "-nr", "-o", "-", "-i", archive, std::to_string(entry.index)}, io);
        int result = archiver_code(one);
        struct stat info {};
        // Measured through the descriptor, so it has to come before the close.
        const unsigned long long written =
            fstat(fd, &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
        close(fd);
        // A failed member does not end the loop, and a later success does not clear its code:
        // results 0, 2, 0 return 2.
        if (result != 0) {
            code = result;
        }
        if (one.size_limited || !budget_take(budget, written, 1)) {
            budget_exceeded(budget);
            unlink(chosen.c_str()); // a member cut at the limit is no member
            return archiver_failed;
        }
    }
    return code;
}

} // namespace

int zoo_main(const Words& words) {
    std::string command;
    std::vector<std::string> paths;
    for (const std::string& word : words) {
        // The first dash word becomes the command, in lower case: -TEST gives "test". Later dash
        // words and a lone "-" count as paths.
        if (command.empty() && word.size() > 1 && word[0] == '-') {
            for (size_t i = 1; i < word.size(); ++i) {
                command += static_cast<char>(tolower(static_cast<unsigned char>(word[i])));
            }
        } else {
            paths.push_back(word);
        }
    }
    if (command.empty() || paths.empty()) {
        fprintf(stderr, "usage: ZOO -test archive | ZOO -e archive directory\\\n");
        return archiver_failed;
    }
    std::string archive;
    if (map_existing(paths[0], archive) != 0) {
        fprintf(stderr, "%s: archive not found\n", paths[0].c_str());
        return archiver_failed;
    }
    std::string start;
    bool zoo = read_file_start(archive, 64, start) == 0 && is_zoo(start);
    if (!zoo) {
        fprintf(stderr, "not a ZOO archive\n");
    }
    if (command == "test") {
        if (!zoo) {
            return archiver_failed;
        }
        return archiver_code(run_tool("/usr/bin/lsar", {"-t", archive}));
    }
    if (command == "e" || command == "x" || command == "extract") {
        std::string target;
        if (paths.size() < 2 || map_directory(paths[1], target) != 0) {
            fprintf(stderr, "target directory not found\n");
            return archiver_failed;
        }
        // An archive that is not ZOO still passes through finish_extraction, as a failure, once
        // the target directory is known.
        return finish_extraction(zoo ? extract(archive, target) : archiver_failed, archive, target);
    }
    fprintf(stderr, "ZOO: command -%s is not supported\n", command.c_str());
    return archiver_failed;
}

} // namespace tools
