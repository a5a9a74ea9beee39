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

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/write_new.h"
#include "tools/adapters.h"
#include "tools/common/byte_source.h"
#include "tools/common/dos_args.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/member_extraction.h"
#include "tools/extract/safe_extract.h"
#include "tools/extract/tool_path.h"
#include "tools/zoo/lsar_listing.h"
#include "tools/zoo/zoo_archive.h"

namespace tools {

namespace {

// An extraction that cannot begin still leaves its note: the archive copy
// left for the scanner is one ClamAV cannot open, so nothing may pass on it.
int refuse(const std::string& archive, const std::string& target, const std::string& reason) {
    ExtractionPlan plan;
    plan.archive = archive;
    plan.target = target;
    plan.doubts.push_back(reason);
    return extract_member_by_member(
        plan, [](size_t, const std::string&, const ToolIo&) { return ToolRun{}; });
}

// lsar's listing of the archive at `path`: "" with its members, or why
// there are none. lsar is stopped once its listing reaches the most an
// adapter holds of it, and the listing is then refused as a cut one is.
std::string list_members(const std::string& path, ToolRun& run, std::vector<LsarEntry>& entries) {
    std::string json;
    ToolIo io;
    io.max_file_bytes = lsar_listing_cap;
    run = run_tool_capture("/usr/bin/lsar", {"-j", path}, json, io);
    if (run.size_limited || json.size() >= lsar_listing_cap) {
        entries.clear();
        return "lsar's listing runs past " + std::to_string(lsar_listing_cap >> 20) + " MiB";
    }
    if (!run.started || run.timed_out || parse_lsar_json(json, entries) != 0) {
        return "lsar cannot list the archive";
    }
    return {};
}

int extract(const std::string& archive, const std::string& target) {
    ByteSource source;
    if (source.open(archive) != 0 || !zoo_header_at(source, 0)) {
        return refuse(archive, target, "not a ZOO archive");
    }
    // The archive's own chain of entries first (a chain of more entries
    // than an upload may extract is no archive to list), then held against
    // lsar's listing: lsar lists the entries marked deleted too, and unar
    // extracts them.
    ZooArchive walked;
    const bool chain_read = read_zoo_archive(source, walked) == 0;
    if (walked.too_many) {
        return refuse(archive, target,
                      walk_stopped("ZOO directory entries", walked.entries.size(), true));
    }
    ToolPath named;
    if (named.open(archive) != 0) {
        return refuse(archive, target, "cannot name the archive for lsar");
    }
    ToolRun run;
    std::vector<LsarEntry> entries;
    const std::string unlisted = list_members(named.path(), run, entries);
    if (!unlisted.empty()) {
        return refuse(archive, target, unlisted);
    }
    ExtractionPlan plan;
    plan.archive = archive;
    plan.target = target;
    if (run.exit_code != 0) {
        plan.doubts.push_back("lsar answered " + std::to_string(run.exit_code));
    }
    if (!chain_read) {
        plan.doubts.push_back(walk_stopped("ZOO directory entries", walked.entries.size(), false));
    }
    const std::vector<ZooEntry>& chain = walked.entries;
    const bool same_count = chain.size() == entries.size();
    if (!same_count) {
        plan.doubts.push_back("lsar lists " + std::to_string(entries.size()) +
                              " members, the directory holds " + std::to_string(chain.size()));
    } else if (chain_read) {
        // The archive header, every entry and the closing entry are the
        // archive's own; an entry's comment is not, nor anything between.
        plan.accounted = true;
        plan.layout.kind = UploadKind::zoo;
        plan.layout.own_headers.push_back(0);
        plan.layout.covered.push_back({0, walked.header_length});
        plan.layout.covered.push_back({walked.closing, walked.closing + zoo_closing_entry_bytes});
        for (const ZooEntry& entry : chain) {
            plan.layout.covered.push_back({entry.offset, entry.offset + entry.length});
        }
    }
    std::vector<long> indexes;
    for (size_t i = 0; i < entries.size(); ++i) {
        const LsarEntry& entry = entries[i];
        if (entry.directory || entry.link || entry.resource_fork || entry.index < 0) {
            continue;
        }
        if (same_count && !unar_decodes_zoo(chain[i].method)) {
            plan.doubts.push_back("member " + std::to_string(i + 1) + " is packed with method " +
                                  std::to_string(chain[i].method) +
                                  ", which unar does not extract");
            continue;
        }
        PlannedMember planned;
        planned.name = entry.name;
        planned.size = entry.size;
        if (!entry.has_size) {
            plan.doubts.push_back("lsar gives no size for member " + std::to_string(i + 1));
        }
        if (same_count) {
            planned.check = PlannedMember::Check::crc16;
            planned.crc = chain[i].crc;
            if (chain[i].original != entry.size) {
                plan.doubts.push_back("member " + std::to_string(i + 1) +
                                      " has another size in lsar's listing");
            }
            plan.layout.member_data.push_back(
                {chain[i].data_offset, chain[i].data_offset + chain[i].compressed});
            plan.layout.covered.push_back(plan.layout.member_data.back());
        }
        plan.members.push_back(planned);
        indexes.push_back(entry.index);
    }
    const std::string& path = named.path();
    return extract_member_by_member(plan, [&](size_t index, const std::string& slot,
                                              const ToolIo& io) {
        const std::string out = slot + "/member";
        int fd = posix::create_new(out, 0600);
        if (fd < 0) {
            return ToolRun{};
        }
        ToolIo with_output = io;
        with_output.stdout_fd = fd;
        ToolRun one = run_tool("/usr/bin/unar",
                               {"-q", "-nr", "-o", "-", "-i", path, std::to_string(indexes[index])},
                               with_output);
        close(fd);
        return one;
    });
}

} // namespace

int zoo_main(const Words& words) {
    std::string command;
    std::vector<std::string> paths;
    for (const std::string& word : words) {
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
    ByteSource source;
    const bool zoo = source.open(archive) == 0 && zoo_header_at(source, 0);
    if (!zoo) {
        fprintf(stderr, "not a ZOO archive\n");
    }
    if (command == "test") {
        if (!zoo) {
            return archiver_failed;
        }
        // lsar tests what it lists; the archive's own chain of entries must
        // hold as many members as it lists, those marked deleted included.
        ZooArchive walked;
        ToolPath named;
        if (read_zoo_archive(source, walked) != 0 || named.open(archive) != 0) {
            fprintf(stderr, "%s\n",
                    walk_stopped("ZOO directory entries", walked.entries.size(), walked.too_many)
                        .c_str());
            return archiver_failed;
        }
        ToolRun listing;
        std::vector<LsarEntry> entries;
        const std::string unlisted = list_members(named.path(), listing, entries);
        if (!unlisted.empty()) {
            fprintf(stderr, "%s\n", unlisted.c_str());
            return archiver_failed;
        }
        if (!run_ok(listing) || entries.size() != walked.entries.size()) {
            fprintf(stderr, "lsar does not list every member of the directory\n");
            return archiver_failed;
        }
        return archiver_code(run_tool("/usr/bin/lsar", {"-t", named.path()}));
    }
    if (command == "e" || command == "x" || command == "extract") {
        std::string target;
        if (paths.size() < 2 || map_directory(paths[1], target) != 0) {
            fprintf(stderr, "target directory not found\n");
            return archiver_failed;
        }
        return finish_extraction(extract(archive, target), archive, target);
    }
    fprintf(stderr, "ZOO: command -%s is not supported\n", command.c_str());
    return archiver_failed;
}

} // namespace tools
