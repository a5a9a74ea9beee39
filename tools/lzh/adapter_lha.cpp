// LHA on Debian's lhasa (called by its full name: /usr/bin/lha may be
// another program), and on arc for ARC uploads:
//   LHA t A          test               lhasa t, once A is known to be LZH
//   LHA e A D\       extract into D     lhasa -eifqw=..., member by member
//   LHA d A < L      delete the members named on standard input: cut out
//                    of an LZH archive here, or "arc d" for an ARC archive
// lhasa answers 0 for any file at all, and no Debian tool deletes from an
// LZH archive reliably, hence the header reading of our own.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/remove_tree.h"
#include "platform/posix/write_new.h"
#include "tools/adapters.h"
#include "tools/arc/arc_archive.h"
#include "tools/common/dos_args.h"
#include "tools/common/file_bytes.h"
#include "tools/common/name_list.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/checked_rewrite.h"
#include "tools/extract/member_extraction.h"
#include "tools/extract/safe_extract.h"
#include "tools/extract/tool_path.h"
#include "tools/lzh/lhasa_listing.h"
#include "tools/lzh/lzh_archive.h"

namespace tools {

namespace {

constexpr const char* lhasa_program = "/usr/bin/lhasa";
constexpr const char* arc_program = "/usr/bin/arc";

// A new file of bytes held already (a member cut out, the archive read for
// its headers), on the disk before a tool reads it.
int write_file_exclusive(const std::string& path, const std::string& bytes) {
    if (posix::write_new_file(path, bytes, 0600, posix::new_file_sync) != 0) {
        perror(path.c_str());
        return -1;
    }
    return 0;
}

// Standard input to its end; what came before a read that failed counts.
std::string read_standard_input() {
    std::string text;
    (void)posix::read_all(STDIN_FILENO, text);
    return text;
}

// What lhasa itself lists, held against the header walk: the same
// members, in the same order, with the same methods, sizes and CRCs.
// Empty when they agree.
std::string listing_disagreement(const std::string& archive,
                                 const std::vector<LzhMember>& members) {
    ToolPath named;
    if (named.open(archive) != 0) {
        return "cannot name the archive for lhasa";
    }
    std::string text;
    ToolRun run = run_tool_capture(lhasa_program, {"v", named.path()}, text);
    std::vector<LhasaListed> listed;
    if (!run_ok(run) || parse_lhasa_verbose(text, listed) != 0) {
        return "lhasa cannot list the archive";
    }
    if (listed.size() != members.size()) {
        return "lhasa lists " + std::to_string(listed.size()) + " members, the headers hold " +
               std::to_string(members.size());
    }
    for (size_t i = 0; i < members.size(); ++i) {
        const LzhMember& member = members[i];
        if (listed[i].method != member.method ||
            (member.method != "-lhd-" &&
             (listed[i].original != member.original || listed[i].crc != member.data_crc))) {
            return "member " + std::to_string(i + 1) + " differs in lhasa's listing";
        }
    }
    return "";
}

// lhasa tests only as far as it can read and answers 0 at a header it
// cannot: every header is walked and checked here first.
int test(const std::string& archive) {
    std::string bytes;
    if (posix::read_whole_file(archive, bytes) != 0 || !is_lzh(bytes)) {
        fprintf(stderr, "not an LZH archive\n");
        return archiver_failed;
    }
    std::vector<LzhMember> members;
    if (read_lzh_members(bytes, members) != 0) {
        fprintf(stderr, "the LZH headers are damaged after member %zu\n", members.size());
        return archiver_failed;
    }
    if (std::string disagreement = listing_disagreement(archive, members); !disagreement.empty()) {
        fprintf(stderr, "%s\n", disagreement.c_str());
        return archiver_failed;
    }
    ToolPath named;
    if (named.open(archive) != 0) {
        return archiver_failed;
    }
    return archiver_code(run_tool(lhasa_program, {"tq", named.path()}));
}

int extract(const std::string& archive, const std::string& target) {
    std::string bytes;
    if (posix::read_whole_file(archive, bytes) != 0) {
        fprintf(stderr, "cannot read the archive\n");
        return archiver_failed;
    }
    std::vector<LzhMember> members;
    ExtractionPlan plan;
    plan.archive = archive;
    plan.target = target;
    // In a damaged archive the members before the damage still come out;
    // the failure then leaves the archive itself for the scanner.
    if (read_lzh_members(bytes, members) != 0) {
        plan.doubts.push_back("the LZH headers are damaged after member " +
                              std::to_string(members.size()));
    } else if (std::string disagreement = listing_disagreement(archive, members);
               !disagreement.empty()) {
        plan.doubts.push_back(disagreement);
    }
    std::vector<const LzhMember*> files;
    for (const LzhMember& member : members) {
        if (member.method == "-lhd-") {
            continue; // a directory entry, or a link
        }
        PlannedMember planned;
        planned.name = member.name;
        planned.size = member.original;
        planned.check = PlannedMember::Check::crc16;
        planned.crc = member.data_crc;
        plan.members.push_back(planned);
        files.push_back(&member);
    }
    // One member at a time, each from an archive of its own beside its
    // slot: members that share a name all reach the target, and no member
    // can be written through a link another one left.
    return extract_member_by_member(
        plan, [&](size_t index, const std::string& slot, const ToolIo& io) {
            const std::string one = slot + ".lzh";
            if (write_file_exclusive(one, single_member(bytes, *files[index])) != 0) {
                return ToolRun{};
            }
            ToolRun run = run_tool(lhasa_program, {"-eifqw=" + slot, one}, io);
            unlink(one.c_str());
            return run;
        });
}

// The members an archive holds, as the header walk and lhasa read them.
bool same_members(const std::vector<LzhMember>& a, const std::vector<LzhMember>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].method != b[i].method ||
            a[i].original != b[i].original || a[i].data_crc != b[i].data_crc) {
            return false;
        }
    }
    return true;
}

// The archive without the named members, written back only when it holds
// exactly the others, unchanged, as the walk and lhasa read it.
int delete_from_lzh(const std::string& archive, const std::string& bytes,
                    const std::vector<std::string>& names) {
    std::vector<LzhMember> members;
    if (read_lzh_members(bytes, members) != 0) {
        fprintf(stderr, "the LZH archive is damaged\n");
        return archiver_failed;
    }
    if (std::string disagreement = listing_disagreement(archive, members); !disagreement.empty()) {
        fprintf(stderr, "%s\n", disagreement.c_str());
        return archiver_failed;
    }
    std::vector<bool> drop(members.size(), false);
    std::vector<LzhMember> kept;
    for (size_t i = 0; i < members.size(); ++i) {
        drop[i] = member_named(names, members[i].name);
        if (!drop[i]) {
            kept.push_back(members[i]);
        }
    }
    if (kept.size() == members.size()) {
        return 0;
    }
    const std::string cut = cut_members(bytes, members, drop);
    auto sound = [&kept](const std::string& written) {
        std::string again;
        std::vector<LzhMember> left;
        if (posix::read_whole_file(written, again) != 0 || read_lzh_members(again, left) != 0 ||
            !same_members(left, kept)) {
            return false;
        }
        return listing_disagreement(written, left).empty();
    };
    if (replace_file(archive, cut, sound) != 0) {
        fprintf(stderr, "the archive without the ads would not hold the other members: kept\n");
        return archiver_failed;
    }
    return 0;
}

bool same_arc_members(const std::vector<ArcMember>& a, const std::vector<ArcMember>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].crc != b[i].crc || a[i].original != b[i].original) {
            return false;
        }
    }
    return true;
}

// arc deletes from a copy of the archive of our own; the copy replaces the
// archive only when it holds exactly the other members, with their CRCs,
// and arc tests it whole.
int delete_from_arc(const std::string& archive, const std::string& bytes,
                    const std::vector<std::string>& names) {
    std::vector<ArcMember> members;
    if (read_arc_members(bytes, members) != 0) {
        fprintf(stderr, "the ARC archive is damaged\n");
        return archiver_failed;
    }
    std::vector<std::string> args = {"d", ""};
    std::vector<ArcMember> kept;
    for (const ArcMember& member : members) {
        if (member_named(names, member.name)) {
            // Each name once: arc d deletes every member of that name and
            // answers 1 for a name it no longer finds.
            if (std::find(args.begin() + 2, args.end(), member.name) == args.end()) {
                args.push_back(member.name);
            }
        } else {
            kept.push_back(member);
        }
    }
    if (args.size() == 2) {
        return 0; // arc d would answer 1 for names it does not hold
    }
    const size_t slash = archive.rfind('/');
    std::string work;
    if (make_staging(slash == std::string::npos ? "." : archive.substr(0, slash), work) != 0) {
        return archiver_failed;
    }
    const std::string copy = work + "/ARCHIVE.ARC";
    int code = write_file_exclusive(copy, bytes) == 0 ? 0 : archiver_failed;
    if (code == 0) {
        args[1] = copy;
        code = archiver_code(run_tool(arc_program, args));
    }
    std::string after;
    std::vector<ArcMember> left;
    if (code == 0 &&
        (posix::read_whole_file(copy, after) != 0 || read_arc_members(after, left) != 0 ||
         !same_arc_members(left, kept) || !run_ok(run_tool(arc_program, {"t", copy})))) {
        fprintf(stderr, "the archive without the ads would not hold the other members: kept\n");
        code = archiver_failed;
    }
    if (code == 0 && replace_file(archive, after) != 0) {
        code = archiver_failed;
    }
    posix::remove_tree(work);
    return code;
}

} // namespace

int lha_main(const Words& words) {
    std::string command;
    std::vector<std::string> paths;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i == 0) {
            for (char c : words[i]) {
                command += static_cast<char>(tolower(static_cast<unsigned char>(c)));
            }
        } else if (words[i].size() > 1 && words[i][0] == '-') {
            continue; // options of the DOS tool have no meaning here
        } else {
            paths.push_back(words[i]);
        }
    }
    if (command.empty() || paths.empty()) {
        fprintf(stderr, "usage: LHA t|e|d archive ...\n");
        return archiver_failed;
    }
    std::string archive;
    if (map_existing(paths[0], archive) != 0) {
        fprintf(stderr, "%s: archive not found\n", paths[0].c_str());
        return archiver_failed;
    }
    if (command == "t") {
        return test(archive);
    }
    if (command == "e") {
        std::string target;
        if (paths.size() < 2 || map_directory(paths[1], target) != 0) {
            fprintf(stderr, "target directory not found\n");
            return archiver_failed;
        }
        return finish_extraction(extract(archive, target), archive, target);
    }
    if (command == "d") {
        std::vector<std::string> names = split_name_list(read_standard_input());
        for (size_t i = 1; i < paths.size(); ++i) {
            names.push_back(paths[i]);
        }
        std::string bytes;
        if (posix::read_whole_file(archive, bytes) != 0) {
            return archiver_failed;
        }
        if (is_arc(bytes)) {
            return delete_from_arc(archive, bytes, names);
        }
        if (is_lzh(bytes)) {
            return delete_from_lzh(archive, bytes, names);
        }
        fprintf(stderr, "neither an LZH nor an ARC archive\n");
        return archiver_failed;
    }
    fprintf(stderr, "LHA: command %s is not supported\n", words[0].c_str());
    return archiver_failed;
}

} // namespace tools
