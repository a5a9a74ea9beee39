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
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "tools/adapters.h"
#include "tools/arc/arc_archive.h"
#include "tools/common/byte_source.h"
#include "tools/common/dos_args.h"
#include "tools/common/name_list.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/checked_rewrite.h"
#include "tools/extract/extract_limit.h"
#include "tools/extract/member_extraction.h"
#include "tools/extract/safe_extract.h"
#include "tools/extract/tool_path.h"
#include "tools/lzh/lhasa_listing.h"
#include "tools/lzh/lzh_archive.h"

namespace tools {

namespace {

constexpr const char* lhasa_program = "/usr/bin/lhasa";
constexpr const char* arc_program = "/usr/bin/arc";

// A new file holding what `fill` hands on, on the disk before a tool reads
// it. Returns 0, or -1 (nothing left behind).
int write_new_file(const std::string& path, const std::function<int(const TakePiece&)>& fill) {
    const int fd = posix::create_new(path, 0600);
    if (fd < 0) {
        perror(path.c_str());
        return -1;
    }
    const bool written = fill(write_into(fd)) == 0;
    if (posix::finish_new(fd, 0, posix::new_file_sync) != 0 || !written) {
        unlink(path.c_str());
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
    ByteSource source;
    if (source.open(archive) != 0 || !is_lzh(source)) {
        fprintf(stderr, "not an LZH archive\n");
        return archiver_failed;
    }
    LzhArchive walked;
    if (read_lzh_archive(source, walked) != 0) {
        fprintf(stderr, "%s\n",
                walk_stopped("LZH headers", walked.members.size(), walked.too_many).c_str());
        return archiver_failed;
    }
    if (std::string disagreement = listing_disagreement(archive, walked.members);
        !disagreement.empty()) {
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
    ByteSource source;
    if (source.open(archive) != 0) {
        fprintf(stderr, "cannot read the archive\n");
        return archiver_failed;
    }
    LzhArchive walked;
    ExtractionPlan plan;
    plan.archive = archive;
    plan.target = target;
    // In a damaged archive the members before the damage still come out;
    // the failure then leaves the archive itself for the scanner.
    if (read_lzh_archive(source, walked) != 0) {
        plan.doubts.push_back(walk_stopped("LZH headers", walked.members.size(), walked.too_many));
    } else if (std::string disagreement = listing_disagreement(archive, walked.members);
               !disagreement.empty()) {
        plan.doubts.push_back(disagreement);
    } else {
        // Every header is read, and the end mark is the archive's own; a
        // stub in front of the first header lhasa reads is not.
        plan.accounted = true;
        plan.layout.kind = UploadKind::lzh;
        if (walked.end_mark) {
            plan.layout.covered.push_back({walked.end, walked.end + 1});
        }
    }
    std::vector<const LzhMember*> files;
    for (size_t i = 0; i < walked.members.size(); ++i) {
        const LzhMember& member = walked.members[i];
        plan.layout.own_headers.push_back(member.offset);
        plan.layout.covered.push_back({member.offset, member.data_offset});
        if (member.method == "-lhd-") {
            continue; // a directory entry, or a link: lhasa writes none of its data
        }
        if (!lhasa_decodes(member.method)) {
            plan.doubts.push_back("member " + std::to_string(i + 1) + " is packed with " +
                                  member.method + ", which lhasa does not extract");
            continue;
        }
        PlannedMember planned;
        planned.name = member.name;
        planned.size = member.original;
        planned.check = PlannedMember::Check::crc16;
        planned.crc = member.data_crc;
        plan.members.push_back(planned);
        plan.layout.member_data.push_back(
            {member.data_offset, member.data_offset + member.compressed});
        plan.layout.covered.push_back(plan.layout.member_data.back());
        files.push_back(&member);
    }
    // One member at a time, each from an archive of its own beside its
    // slot: members that share a name all reach the target, and no member
    // can be written through a link another one left.
    return extract_member_by_member(
        plan, [&](size_t index, const std::string& slot, const ToolIo& io) {
            const std::string one = slot + ".lzh";
            if (write_new_file(one, [&](const TakePiece& put) {
                    return write_single_member(source, *files[index], put);
                }) != 0) {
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

// The bytes behind an archive's end mark, where they start.
size_t tail_of(const LzhArchive& archive, size_t size) {
    return archive.end_mark ? archive.end + 1 : size;
}

// The archive without the named members, written beside it and put in
// its place only when it holds exactly the others, unchanged, as the walk
// and lhasa read it, behind the same stub and before the same tail.
int delete_from_lzh(const std::string& archive, ByteSource& source,
                    const std::vector<std::string>& names) {
    LzhArchive walked;
    if (read_lzh_archive(source, walked) != 0) {
        fprintf(stderr, "%s\n",
                walk_stopped("LZH headers", walked.members.size(), walked.too_many).c_str());
        return archiver_failed;
    }
    if (std::string disagreement = listing_disagreement(archive, walked.members);
        !disagreement.empty()) {
        fprintf(stderr, "%s\n", disagreement.c_str());
        return archiver_failed;
    }
    std::vector<bool> drop(walked.members.size(), false);
    std::vector<LzhMember> kept;
    for (size_t i = 0; i < walked.members.size(); ++i) {
        drop[i] = member_named(names, walked.members[i].name);
        if (!drop[i]) {
            kept.push_back(walked.members[i]);
        }
    }
    if (kept.size() == walked.members.size()) {
        return 0;
    }
    std::string made;
    if (fill_beside(
            archive, ".LZH",
            [&](const TakePiece& put) { return write_without(source, walked, drop, put); },
            made) != 0) {
        fprintf(stderr, "cannot write the archive without the ads\n");
        return archiver_failed;
    }
    ByteSource written;
    LzhArchive left;
    const size_t tail = tail_of(walked, source.size());
    const bool sound =
        written.open(made) == 0 && read_lzh_archive(written, left) == 0 &&
        left.start == walked.start && same_members(left.members, kept) &&
        written.same_bytes(0, source, 0, walked.start) &&
        written.size() - tail_of(left, written.size()) == source.size() - tail &&
        written.same_bytes(tail_of(left, written.size()), source, tail, source.size() - tail) &&
        listing_disagreement(made, left.members).empty();
    if (!sound || put_in_place(made, archive) != 0) {
        unlink(made.c_str());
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
int delete_from_arc(const std::string& archive, ByteSource& source,
                    const std::vector<std::string>& names) {
    std::vector<ArcMember> members;
    if (read_arc_members(source, members) != 0) {
        fprintf(stderr, "the ARC archive is damaged, or holds more than %lu members\n",
                extract_member_cap);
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
    ToolRewrite how;
    how.begin = 0;
    how.end = source.size();
    how.copy_name = "ARCHIVE.ARC";
    how.change = [&args](const std::string& copy) {
        args[1] = copy;
        return archiver_code(run_tool(arc_program, args));
    };
    how.copy_sound = [&kept](const std::string& copy, size_t& length) {
        ByteSource after;
        std::vector<ArcMember> left;
        if (after.open(copy) != 0 || read_arc_members(after, left) != 0 ||
            !same_arc_members(left, kept) || !run_ok(run_tool(arc_program, {"t", copy}))) {
            return false;
        }
        length = after.size();
        return true;
    };
    return rewrite_with_tool(archive, how);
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
        ByteSource source;
        if (source.open(archive) != 0) {
            return archiver_failed;
        }
        if (arc_header_at(source, 0)) {
            return delete_from_arc(archive, source, names);
        }
        if (is_lzh(source)) {
            return delete_from_lzh(archive, source, names);
        }
        fprintf(stderr, "neither an LZH nor an ARC archive\n");
        return archiver_failed;
    }
    fprintf(stderr, "LHA: command %s is not supported\n", words[0].c_str());
    return archiver_failed;
}

} // namespace tools
