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

#include "platform/posix/copy_file.h"
#include "platform/posix/read_file.h"
#include "platform/posix/remove_tree.h"
#include "platform/posix/write_new.h"
#include "tools/adapters.h"
#include "tools/arj/arj_headers.h"
#include "tools/arj/arj_listing.h"
#include "tools/common/dos_args.h"
#include "tools/common/file_bytes.h"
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
    std::string bytes;
    if (posix::read_whole_file(archive, bytes) != 0) {
        fprintf(stderr, "cannot read the archive\n");
        return -1;
    }
    std::vector<ArjMember> members;
    if (read_arj_members(bytes, members) != 0 && members.empty()) {
        fprintf(stderr, "not an ARJ archive, or damaged\n");
        return -1;
    }
    for (const ArjMember& member : members) {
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

int extract(const std::string& archive, const std::string& target) {
    std::string bytes;
    if (posix::read_whole_file(archive, bytes) != 0) {
        fprintf(stderr, "cannot read the archive\n");
        return archiver_failed;
    }
    ToolPath tool_path;
    if (tool_path.open(archive) != 0) {
        fprintf(stderr, "cannot name the archive for arj\n");
        return archiver_failed;
    }
    std::vector<ArjMember> members;
    ExtractionPlan plan;
    plan.archive = archive;
    plan.target = target;
    // In a damaged archive the members before the damage still come out;
    // the failure then leaves the archive itself for the scanner.
    if (read_arj_members(bytes, members) != 0) {
        plan.doubts.push_back("the ARJ headers are damaged after member " +
                              std::to_string(members.size()));
    } else if (std::string disagreement = listing_disagreement(tool_path.path(), members);
               !disagreement.empty()) {
        plan.doubts.push_back(disagreement);
    }
    // arj numbers every member, directories and labels too.
    std::vector<size_t> numbers;
    for (size_t i = 0; i < members.size(); ++i) {
        const ArjMember& member = members[i];
        if (!arj_file_member(member)) {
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
// Returns 0 with the members, or -1 (told on stderr).
int sound_members(const std::string& path, std::vector<ArjMember>& members) {
    std::string bytes;
    if (posix::read_whole_file(path, bytes) != 0) {
        fprintf(stderr, "cannot read the archive\n");
        return -1;
    }
    if (read_arj_members(bytes, members) != 0) {
        fprintf(stderr, "the ARJ headers are damaged after member %zu\n", members.size());
        return -1;
    }
    ToolPath named;
    if (named.open(path) != 0) {
        return -1;
    }
    if (std::string disagreement = listing_disagreement(named.path(), members);
        !disagreement.empty()) {
        fprintf(stderr, "%s\n", disagreement.c_str());
        return -1;
    }
    return 0;
}

// Runs arj on a copy of the archive of our own and puts the copy in its
// place only when it holds exactly `keep(before)`, as the header walk and
// arj read it, and arj tests it whole; otherwise the archive stays as it
// was and the step fails.
int rewrite_checked(
    const std::string& archive,
    const std::function<std::vector<std::string>(const std::string& copy)>& args,
    const std::function<std::vector<ArjMember>(const std::vector<ArjMember>&)>& keep) {
    std::vector<ArjMember> before;
    if (sound_members(archive, before) != 0) {
        return archiver_failed;
    }
    const size_t slash = archive.rfind('/');
    std::string work;
    if (make_staging(slash == std::string::npos ? "." : archive.substr(0, slash), work) != 0) {
        return archiver_failed;
    }
    const std::string copy = work + "/ARCHIVE.ARJ";
    int code = posix::copy_file_new(archive, posix::read_regular_only, copy, 0600, 0) == 0
                   ? archiver_code(run_tool(arj_program, args(copy)))
                   : archiver_failed;
    std::vector<ArjMember> after;
    if (code == 0 && (sound_members(copy, after) != 0 || !same_members(after, keep(before)) ||
                      !run_ok(run_tool(arj_program, {"t", copy, "-y"})))) {
        fprintf(stderr, "arj's result would not hold the members it should: the archive is kept\n");
        code = archiver_failed;
    }
    if (code == 0 && replace_by_copy(archive, copy) != 0) {
        code = archiver_failed;
    }
    posix::remove_tree(work);
    return code;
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
        std::vector<ArjMember> members;
        ToolPath named;
        if (sound_members(archive, members) != 0 || named.open(archive) != 0) {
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
