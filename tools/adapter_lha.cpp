// LHA on Debian's lhasa (called by its full name: /usr/bin/lha may be
// another program), and on arc for ARC uploads:
//   LHA t A          test               lhasa t, once A is known to be LZH
//   LHA e A D\       extract into D     lhasa -eifqw=..., member by member
//   LHA d A < L      delete the members named on standard input: cut out
//                    of an LZH archive here, or "arc d" for an ARC archive
// lhasa answers 0 for any file at all, and no Debian tool deletes from an
// LZH archive reliably, hence the header reading of our own.

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/adapters.h"
#include "tools/arc_archive.h"
#include "tools/dos_args.h"
#include "tools/extract_limit.h"
#include "tools/file_bytes.h"
#include "tools/lzh_archive.h"
#include "tools/name_list.h"
#include "tools/safe_extract.h"
#include "tools/tool_runner.h"

namespace tools {

namespace {

constexpr const char* lhasa_program = "/usr/bin/lhasa";
constexpr const char* arc_program = "/usr/bin/arc";

int write_file_exclusive(const std::string& path, const std::string& bytes, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        perror(path.c_str());
        return -1;
    }
    if (write_all(fd, bytes) != 0) {
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        unlink(path.c_str());
        return -1;
    }
    return 0;
}

std::string read_standard_input() {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

int test(const std::string& archive) {
    std::string bytes;
    if (read_file_start(archive, 65536, bytes) != 0 || !is_lzh(bytes)) {
        fprintf(stderr, "not an LZH archive\n");
        return archiver_failed;
    }
    return archiver_code(run_tool(lhasa_program, {"tq", archive}));
}

int extract(const std::string& archive, const std::string& target) {
    std::string staging;
    if (make_staging(target, staging) != 0) {
        return archiver_failed;
    }
    std::string bytes;
    if (read_whole_file(archive, bytes) != 0) {
        remove_tree(staging);
        fprintf(stderr, "cannot read the archive\n");
        return archiver_failed;
    }
    std::vector<LzhMember> members;
    // In a damaged archive the members before the damage still come out;
    // the failure then leaves the archive itself for the scanner.
    int code = read_lzh_members(bytes, members) == 0 ? 0 : archiver_failed;
    ExtractBudget budget = extraction_budget();
    unsigned long files = 0;
    for (const LzhMember& member : members) {
        files += member.method == "-lhd-" ? 0 : 1;
    }
    if (!budget_allows(budget, 0, files)) {
        remove_tree(staging);
        return archiver_failed;
    }
    // One member at a time, each from an archive of its own in a directory
    // of its own: members that share a name all reach the target, and no
    // member can be written through a link another one left.
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].method == "-lhd-") {
            continue; // a directory entry, or a link
        }
        if (time_spent()) {
            code = archiver_failed;
            break;
        }
        std::string part = staging + "/" + std::to_string(i);
        std::string one = part + ".lzh";
        if (mkdir(part.c_str(), 0700) != 0 ||
            write_file_exclusive(one, single_member(bytes, members[i]), 0600) != 0) {
            code = archiver_failed;
            break;
        }
        ToolIo io;
        io.max_file_bytes = file_cap(budget);
        ToolRun run = run_tool(lhasa_program, {"-eifqw=" + part, one}, io);
        int result = archiver_code(run);
        if (result != 0) {
            code = result;
        }
        unlink(one.c_str());
        unsigned long long written = 0;
        unsigned long written_files = 0;
        tree_usage(part, written, written_files);
        if (run.size_limited || !budget_take(budget, written, written_files)) {
            budget_exceeded(budget);
            code = archiver_failed;
            break;
        }
    }
    if (budget.exceeded) {
        remove_tree(staging); // a member cut at the limit is no member
        return code;
    }
    if (settle_staging(staging, target) < 0) {
        return archiver_failed;
    }
    return code;
}

int delete_from_lzh(const std::string& archive, const std::string& bytes,
                    const std::vector<std::string>& names) {
    std::vector<LzhMember> members;
    if (read_lzh_members(bytes, members) != 0) {
        fprintf(stderr, "the LZH archive is damaged\n");
        return archiver_failed;
    }
    std::vector<bool> drop(members.size(), false);
    bool any = false;
    for (size_t i = 0; i < members.size(); ++i) {
        drop[i] = member_named(names, members[i].name);
        any = any || drop[i];
    }
    if (!any) {
        return 0;
    }
    return replace_file(archive, cut_members(bytes, members, drop)) == 0 ? 0 : archiver_failed;
}

int delete_from_arc(const std::string& archive, const std::string& bytes,
                    const std::vector<std::string>& names) {
    std::vector<std::string> stored;
    if (read_arc_names(bytes, stored) != 0) {
        fprintf(stderr, "the ARC archive is damaged\n");
        return archiver_failed;
    }
    std::vector<std::string> args = {"d", archive};
    for (const std::string& name : stored) {
        if (member_named(names, name)) {
            args.push_back(name);
        }
    }
    if (args.size() == 2) {
        return 0; // arc d would answer 1 for names it does not hold
    }
    return archiver_code(run_tool(arc_program, args));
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
        if (read_whole_file(archive, bytes) != 0) {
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
