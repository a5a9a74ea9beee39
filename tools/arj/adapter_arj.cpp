// ARJ on Debian's arj:
//   ARJ T A          test               arj t
//   ARJ e -y A D\    extract into D     arj e, member by member, through staging
//   ARJ C -zF A      stamp comment F    arj c -s1 -zF, the archive's date kept
//   ARJ l A !L       list members of L  arj l with the exact stored names
//   ARJ d A !L       delete them        arj d with the exact stored names
// Debian's arj matches list names case-sensitively and takes a CR as part
// of a name, so the adapter reads the list itself and matches the stored
// names without regard to case.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tools/adapters.h"
#include "tools/arj/arj_headers.h"
#include "tools/arj/arj_listing.h"
#include "tools/common/byte_source.h"
#include "tools/common/dos_args.h"
#include "tools/common/name_list.h"
#include "tools/common/temp_list.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/archive_date.h"
#include "tools/extract/checked_rewrite.h"
#include "tools/extract/member_extraction.h"
#include "tools/extract/safe_extract.h"
#include "tools/extract/tool_path.h"

namespace tools {

namespace {

constexpr const char* arj_program = "/usr/bin/arj";

struct ArjLine {
    std::string command;               // lower case
    std::vector<std::string> switches; // "-y", "-zF", ...
    std::vector<std::string> paths;    // archive, then target directory
    std::string list;                  // the "!" list argument without its "!"
    bool has_list = false;
};

ArjLine parse_line(const Words& words) {
    ArjLine line;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (i == 0) {
            for (char c : word) {
                line.command += static_cast<char>(tolower(static_cast<unsigned char>(c)));
            }
        } else if (word.size() > 1 && word[0] == '-') {
            line.switches.push_back(word);
        } else if (word.size() > 1 && word[0] == '!') {
            line.list = word.substr(1);
            line.has_list = true;
        } else {
            line.paths.push_back(word);
        }
    }
    return line;
}

// The stored names of `archive` that the list names, each once.
int named_members(const std::string& archive, const std::string& list_host,
                  std::vector<std::string>& stored) {
    std::vector<std::string> names;
    if (read_name_list(list_host, names) != 0) {
        fprintf(stderr, "cannot read the list file\n");
        return -1;
    }
    ByteSource source;
    if (source.open(archive) != 0) {
        fprintf(stderr, "cannot read the archive\n");
        return -1;
    }
    ArjArchive walked;
    if (read_arj_archive(source, walked) != 0 && walked.members.empty()) {
        fprintf(stderr, "not an ARJ archive, or damaged\n");
        return -1;
    }
    for (const ArjMember& member : walked.members) {
        if (!member_named(names, member.name)) {
            continue;
        }
        bool seen = false;
        for (const std::string& name : stored) {
            seen = seen || name == member.name;
        }
        if (!seen) {
            stored.push_back(member.name);
        }
    }
    return 0;
}

// What arj itself lists, held against the header walk: the same members,
// in the same order, of the same sizes. Empty when they agree.
std::string listing_disagreement(const std::string& archive,
                                 const std::vector<ArjMember>& members) {
    std::string text;
    ToolRun run = run_tool_capture(arj_program, {"v", archive}, text);
    std::vector<ArjListed> listed;
    if (!run_ok(run) || parse_arj_verbose(text, listed) != 0) {
        return "arj cannot list the archive";
    }
    if (listed.size() != members.size()) {
        return "arj lists " + std::to_string(listed.size()) + " members, the headers hold " +
               std::to_string(members.size());
    }
    for (size_t i = 0; i < members.size(); ++i) {
        if (listed[i].original != members[i].original) {
            return "member " + std::to_string(i + 1) + " has another size in arj's listing";
        }
    }
    return "";
}

// The file types whose headers arj reads without writing a file: a
// directory is made, a label or a chapter mark kept for the archive. Data
// behind such a header is never extracted.
bool arj_header_only(const ArjMember& member) {
    return member.file_type == arj_directory || member.file_type == arj_label ||
           member.file_type == arj_chapter;
}

int extract(const std::string& archive, const std::string& target) {
    ByteSource source;
    if (source.open(archive) != 0) {
        fprintf(stderr, "cannot read the archive\n");
        return archiver_failed;
    }
    ToolPath tool_path;
    if (tool_path.open(archive) != 0) {
        fprintf(stderr, "cannot name the archive for arj\n");
        return archiver_failed;
    }
    ArjArchive walked;
    ExtractionPlan plan;
    plan.archive = archive;
    plan.target = target;
    // In a damaged archive the members before the damage still come out;
    // the failure then leaves the archive itself for the scanner.
    if (read_arj_archive(source, walked) != 0) {
        plan.doubts.push_back(walk_stopped("ARJ headers", walked.members.size(), walked.too_many));
    } else if (std::string disagreement = listing_disagreement(tool_path.path(), walked.members);
               !disagreement.empty()) {
        plan.doubts.push_back(disagreement);
    } else {
        // The main header and the end marker are the archive's own; every
        // header is read, and a file's data comes out whole or the note stays.
        plan.accounted = true;
        plan.layout.kind = UploadKind::arj;
        plan.layout.own_headers.push_back(walked.start);
        plan.layout.covered.push_back({walked.start, walked.main_end});
        plan.layout.covered.push_back(
            {walked.end_marker, walked.end_marker + arj_end_marker_bytes});
    }
    const std::vector<ArjMember>& members = walked.members;
    // arj numbers every member, directories and labels too.
    std::vector<size_t> numbers;
    for (size_t i = 0; i < members.size(); ++i) {
        const ArjMember& member = members[i];
        plan.layout.own_headers.push_back(member.offset);
        plan.layout.covered.push_back({member.offset, member.data_offset});
        if (arj_header_only(member)) {
            continue;
        }
        if (!arj_file_member(member)) {
            // arj tests such a member as sound, or skips it as unknown,
            // and writes nothing of it.
            plan.doubts.push_back("member " + std::to_string(i + 1) + " is of file type " +
                                  std::to_string(member.file_type) +
                                  ", which arj does not extract");
            continue;
        }
        if ((member.flags & (arj_garbled | arj_volume)) != 0) {
            plan.doubts.push_back("member " + std::to_string(i + 1) +
                                  " is locked by a password or continues in another volume");
        }
        PlannedMember planned;
        planned.name = member.name;
        planned.size = member.original;
        planned.check = PlannedMember::Check::crc32;
        planned.crc = member.crc;
        plan.members.push_back(planned);
        plan.layout.member_data.push_back(
            {member.data_offset, member.data_offset + member.compressed});
        plan.layout.covered.push_back(plan.layout.member_data.back());
        numbers.push_back(i + 1);
    }
    // One member at a time under a name of our own: members that share a
    // name all reach the target, no stored name decides where arj writes,
    // and no member can be written through a link another one left.
    const std::string& named = tool_path.path();
    return extract_member_by_member(plan, [&](size_t index, const std::string& slot,
                                              const ToolIo& io) {
        const std::string number = std::to_string(numbers[index]);
        return run_tool(arj_program,
                        {"e", "-y", "-#", named, slot + "/", number, "-jw" + slot + "/member"}, io);
    });
}

bool same_members(const std::vector<ArjMember>& a, const std::vector<ArjMember>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].crc != b[i].crc || a[i].original != b[i].original ||
            a[i].file_type != b[i].file_type) {
            return false;
        }
    }
    return true;
}

// The header walk and arj's own listing agree on the whole archive.
// Returns 0 with the walk, or -1 (told on stderr).
int sound_archive(const std::string& path, ByteSource& source, ArjArchive& walked) {
    if (source.open(path) != 0) {
        fprintf(stderr, "cannot read the archive\n");
        return -1;
    }
    if (read_arj_archive(source, walked) != 0) {
        fprintf(stderr, "%s\n",
                walk_stopped("ARJ headers", walked.members.size(), walked.too_many).c_str());
        return -1;
    }
    ToolPath named;
    if (named.open(path) != 0) {
        return -1;
    }
    if (std::string disagreement = listing_disagreement(named.path(), walked.members);
        !disagreement.empty()) {
        fprintf(stderr, "%s\n", disagreement.c_str());
        return -1;
    }
    return 0;
}

// Where the bytes arj owns end: after the end marker. A stub in front and
// whatever follows the end marker are not arj's to rewrite.
size_t archive_end(const ArjArchive& walked) {
    return walked.end_marker + arj_end_marker_bytes;
}

// Runs arj on a copy of the part of the archive arj owns and puts the
// result in the archive's place, a stub in front and a tail behind kept
// around it byte for byte, only when it holds exactly `keep(before)`, as
// the header walk and arj read it, and arj tests it whole; otherwise the
// archive stays as it was and the step fails.
int rewrite_checked(
    const std::string& archive,
    const std::function<std::vector<std::string>(const std::string& copy)>& args,
    const std::function<std::vector<ArjMember>(const std::vector<ArjMember>&)>& keep) {
    ByteSource original;
    ArjArchive before;
    if (sound_archive(archive, original, before) != 0) {
        return archiver_failed;
    }
    const std::vector<ArjMember> expected = keep(before.members);
    // The archive as the walk and arj read it, from `start`, tested whole.
    auto holds_expected = [&expected](const std::string& path, size_t start, size_t& end) {
        ByteSource written;
        ArjArchive after;
        if (sound_archive(path, written, after) != 0 || after.start != start ||
            !same_members(after.members, expected) ||
            !run_ok(run_tool(arj_program, {"t", path, "-y"}))) {
            return false;
        }
        end = archive_end(after);
        return true;
    };
    ToolRewrite how;
    how.begin = before.start;
    how.end = archive_end(before);
    how.copy_name = "ARCHIVE.ARJ";
    how.change = [&args](const std::string& copy) {
        return archiver_code(run_tool(arj_program, args(copy)));
    };
    how.copy_sound = [&holds_expected](const std::string& copy, size_t& length) {
        return holds_expected(copy, 0, length);
    };
    how.result_sound = [&holds_expected, &before](const std::string& result) {
        size_t end = 0;
        return holds_expected(result, before.start, end);
    };
    return rewrite_with_tool(archive, how);
}

} // namespace

int archiver_code(const ToolRun& run) {
    if (!run.started || run.timed_out || run.exit_code < 0) {
        return archiver_failed;
    }
    return run.exit_code;
}

int arj_main(const Words& words) {
    ArjLine line = parse_line(words);
    if (line.command.empty() || line.paths.empty()) {
        fprintf(stderr, "usage: ARJ T|e|C|l|d archive ...\n");
        return archiver_failed;
    }
    std::string archive;
    if (map_existing(line.paths[0], archive) != 0) {
        fprintf(stderr, "%s: archive not found\n", line.paths[0].c_str());
        return archiver_failed;
    }
    if (line.command == "t") {
        // arj tests from the first header it finds; the walk of every
        // header and arj's own listing must agree with it first.
        ByteSource source;
        ArjArchive walked;
        ToolPath named;
        if (sound_archive(archive, source, walked) != 0 || named.open(archive) != 0) {
            return archiver_failed;
        }
        return archiver_code(run_tool(arj_program, {"t", named.path(), "-y"}));
    }
    if (line.command == "e") {
        std::string target;
        if (line.paths.size() < 2 || map_directory(line.paths[1], target) != 0) {
            fprintf(stderr, "target directory not found\n");
            return archiver_failed;
        }
        return finish_extraction(extract(archive, target), archive, target);
    }
    if (line.command == "c") {
        std::string comment;
        for (const std::string& option : line.switches) {
            if (option.size() > 2 && (option[1] == 'z' || option[1] == 'Z')) {
                if (map_existing(option.substr(2), comment) != 0) {
                    fprintf(stderr, "comment file not found\n");
                    return archiver_failed;
                }
            }
        }
        if (comment.empty()) {
            fprintf(stderr, "no comment file (-zFILE)\n");
            return archiver_failed;
        }
        ArchiveDate date = remember_date(archive);
        int code = rewrite_checked(
            archive,
            [&comment](const std::string& copy) {
                return std::vector<std::string>{"c", copy, "-s1", "-y", "-z" + comment};
            },
            [](const std::vector<ArjMember>& before) { return before; });
        restore_date(archive, date);
        return code;
    }
    if (line.command == "l" || line.command == "d") {
        std::string list;
        if (!line.has_list || map_existing(line.list, list) != 0) {
            fprintf(stderr, "list file not found\n");
            return archiver_failed;
        }
        std::vector<std::string> stored;
        if (named_members(archive, list, stored) != 0) {
            return archiver_failed;
        }
        if (stored.empty()) {
            // Nothing to list or delete: the archive holds none of the names.
            printf("     0 files\n");
            return 0;
        }
        TempList exact;
        if (write_temp_list(stored, exact) != 0) {
            return archiver_failed;
        }
        if (line.command == "l") {
            // The listing goes out with DOS line ends, as the DOS archiver wrote it.
            std::string listing;
            ToolRun run = run_tool_capture(arj_program, {"l", archive, "!" + exact.path}, listing);
            listing = one_line_per_member(listing);
            std::string dos_text;
            for (size_t i = 0; i < listing.size(); ++i) {
                if (listing[i] == '\n' && (i == 0 || listing[i - 1] != '\r')) {
                    dos_text += '\r';
                }
                dos_text += listing[i];
            }
            fwrite(dos_text.data(), 1, dos_text.size(), stdout);
            fflush(stdout);
            return archiver_code(run);
        }
        return rewrite_checked(
            archive,
            [&exact](const std::string& copy) {
                return std::vector<std::string>{"d", copy, "!" + exact.path, "-y"};
            },
            [&stored](const std::vector<ArjMember>& before) {
                std::vector<ArjMember> kept;
                for (const ArjMember& member : before) {
                    if (std::find(stored.begin(), stored.end(), member.name) == stored.end()) {
                        kept.push_back(member);
                    }
                }
                return kept;
            });
    }
    fprintf(stderr, "ARJ: command %s is not supported\n", words[0].c_str());
    return archiver_failed;
}

} // namespace tools
