// PKZIP on Debian's zip and unzip:
//   PKZIP -kz A < F  set the archive comment from standard input, date kept
//   PKZIP -vb A @L   brief verbose listing of the members named in L
//   PKZIP -kd A @L   delete the members named in L, date kept
// Members are matched without regard to case, with or without their
// directory; deleting names the archive does not hold leaves it untouched.
// A stamped or cleared archive must hold, as unzip reads it, exactly the
// members it held before (less the ads), behind the same stub: otherwise it
// stays as it was and the command fails. An archive whose end record is in
// doubt is neither listed, stamped nor cleared; nor is one whose bytes are
// not all accounted for (zip_layout.h), so that no archive hidden in it
// bears the board's mark, nor one with more entries than the walk keeps
// account of, whose listings would be past every bound. Deletion writes
// the archive anew itself (zip_delete.h), a self-extractor's stub in front
// and its offsets as they count.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/posix/read_file.h"
#include "tools/adapters.h"
#include "tools/common/byte_source.h"
#include "tools/common/dos_args.h"
#include "tools/common/name_list.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/checked_rewrite.h"
#include "tools/zip/zip_comment.h"
#include "tools/zip/zip_delete.h"
#include "tools/zip/zip_end_record.h"
#include "tools/zip/zip_inventory.h"
#include "tools/zip/zip_layout.h"
#include "tools/zip/zip_listing.h"
#include "tools/zip/zip_uncovered.h"
#include "tools/zip/zip_words.h"

namespace tools {

namespace {

// Standard input to its end; what came before a read that failed counts.
std::string read_standard_input() {
    std::string text;
    (void)posix::read_all(STDIN_FILENO, text);
    return text;
}

// The comment file's own bytes, CR LF lines and all, up to a DOS
// end-of-file mark (which ends the text and is no part of it).
std::string comment_text(const std::string& raw) {
    return raw.substr(0, raw.find('\x1a'));
}

// Whether every byte of the archive is accounted for (its layout read
// without doubt, no archive in what is uncovered); says why not on stderr.
bool accounted_for(const std::string& archive, ZipLayout& layout) {
    std::string why;
    if (account_for_zip(archive, layout, why) == 0) {
        return true;
    }
    fprintf(stderr, "%s: %s; the archive is kept as it was\n", archive.c_str(), why.c_str());
    return false;
}

int stamp_comment(const std::string& archive) {
    std::string comment = comment_text(read_standard_input());
    ZipLayout layout;
    if (!accounted_for(archive, layout)) {
        return archiver_failed;
    }
    std::vector<ZipEntry> before;
    int code = read_zip_entries(archive, before);
    if (code != 0) {
        return code;
    }
    std::string made;
    if (stamp_beside(archive, comment, made) != 0) {
        return archiver_failed;
    }
    return replace_if_members_are(made, archive, before);
}

int named(const std::string& list_dos, std::vector<std::string>& names) {
    std::string list;
    if (map_existing(list_dos, list) != 0 || read_name_list(list, names) != 0) {
        fprintf(stderr, "list file not found\n");
        return -1;
    }
    return 0;
}

int brief_verbose(const std::string& archive, const std::string& list_dos) {
    std::vector<std::string> names;
    if (named(list_dos, names) != 0) {
        return archiver_failed;
    }
    ZipLayout layout;
    if (!accounted_for(archive, layout)) {
        return archiver_failed;
    }
    std::string out;
    ToolRun run = run_tool_capture("/usr/bin/unzip", {"-Zl", "-T", "-C", archive}, out);
    if (!zip_listing_ran(run)) {
        return archiver_code(run) == 0 ? archiver_failed : archiver_code(run);
    }
    std::vector<ZipMember> members = parse_zipinfo(out);
    const long count = zipinfo_entry_count(out);
    if (count < 0 || static_cast<size_t>(count) != members.size()) {
        fprintf(stderr, "%s: zipinfo lists %zu members of %ld\n", archive.c_str(), members.size(),
                count);
        return archiver_failed;
    }
    std::vector<ZipMember> chosen;
    for (const ZipMember& member : members) {
        if (member_named(names, member.name)) {
            chosen.push_back(member);
        }
    }
    std::string listing = brief_listing(chosen);
    fwrite(listing.data(), 1, listing.size(), stdout);
    return fflush(stdout) == 0 ? 0 : archiver_failed;
}

// Writes the archive anew without the entries whose stored names the list
// names, into a file beside it. Returns 0 and its path, or -1.
int write_without_named(const std::string& archive, const ZipLayout& layout,
                        const std::vector<std::string>& names, std::string& made) {
    ByteSource file;
    std::vector<std::string> stored;
    if (file.open(archive) != 0 || zip_entry_names(file, layout, stored) != 0) {
        fprintf(stderr, "%s: cannot be read\n", archive.c_str());
        return -1;
    }
    std::vector<bool> drop;
    for (const std::string& name : stored) {
        drop.push_back(member_named(names, name));
    }
    if (fill_beside(
            archive, ".zip",
            [&](const TakePiece& put) { return write_zip_without(file, layout, drop, put); },
            made) != 0) {
        fprintf(stderr, "%s: the members could not be deleted; the archive is kept as it was\n",
                archive.c_str());
        return -1;
    }
    return 0;
}

int delete_named(const std::string& archive, const std::string& list_dos) {
    std::vector<std::string> names;
    if (named(list_dos, names) != 0) {
        return archiver_failed;
    }
    ZipLayout layout;
    if (!accounted_for(archive, layout)) {
        return archiver_failed;
    }
    std::vector<std::string> members;
    int code = zip_member_names(archive, members);
    if (code != 0) {
        return code;
    }
    if (std::none_of(members.begin(), members.end(),
                     [&](const std::string& member) { return member_named(names, member); })) {
        return 0; // none of the names is in the archive: nothing to do
    }
    std::vector<ZipEntry> expected;
    code = read_zip_entries(archive, expected);
    if (code != 0) {
        return code;
    }
    std::erase_if(expected, [&](const ZipEntry& entry) { return member_named(names, entry.name); });
    // The new archive is made beside this one; this one changes only once
    // unzip reads in the new one what it should.
    std::string made;
    if (write_without_named(archive, layout, names, made) != 0) {
        return archiver_failed;
    }
    return replace_if_members_are(made, archive, expected);
}

} // namespace

int pkzip_main(const Words& words) {
    ZipLine line = parse_zip_line(words);
    if (line.paths.empty()) {
        fprintf(stderr,
                "usage: PKZIP -kz archive < comment | -vb archive @list | -kd archive @list\n");
        return archiver_failed;
    }
    std::string archive;
    if (map_existing(line.paths[0], archive) != 0) {
        fprintf(stderr, "%s: archive not found\n", line.paths[0].c_str());
        return archiver_failed;
    }
    if (has_option(line, "z")) {
        return stamp_comment(archive);
    }
    if (has_option(line, "v")) {
        if (!line.has_list) {
            fprintf(stderr, "no @list\n");
            return archiver_failed;
        }
        return brief_verbose(archive, line.list);
    }
    if (has_option(line, "d")) {
        if (!line.has_list) {
            fprintf(stderr, "no @list\n");
            return archiver_failed;
        }
        return delete_named(archive, line.list);
    }
    fprintf(stderr, "PKZIP: this command is not supported\n");
    return archiver_failed;
}

} // namespace tools
