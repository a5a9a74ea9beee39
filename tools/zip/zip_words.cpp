/*
 * Sorts command-line words into options, a list argument and paths, and separately reads an
 * archive's stored names from unzip's long listing. Names are handed over only when the parsed
 * members match the count the listing itself gives.
 */
#include "tools/zip/zip_words.h"

#include <cctype>
#include <cstdio>

#include "tools/common/tool_runner.h"
#include "tools/zip/zip_inventory.h"
#include "tools/zip/zip_listing.h"

namespace tools {

ZipLine parse_zip_line(const Words& words) {
    ZipLine line;
    for (const std::string& word : words) {
        if (word.size() > 1 && word[0] == '-') {
            for (size_t i = 1; i < word.size(); ++i) {
                line.options += static_cast<char>(tolower(static_cast<unsigned char>(word[i])));
            }
            // The blank closes each option word: "-a" and "-EX" become "a ex ", so a search for
            // "ae" cannot match across two words.
            line.options += ' ';
        } else if (word.size() > 1 && word[0] == '@') {
            line.list = word.substr(1);
            line.has_list = true;
        } else {
            line.paths.push_back(word);
        }
    }
    return line;
}

int zip_member_names(const std::string& archive, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    // The long listing, not -Z1: that one says "Empty zipfile." where a
    // name would stand.
    ToolRun run = run_tool_capture("/usr/bin/unzip", {"-Zl", "-T", archive}, out);
    if (!zip_listing_ran(run)) {
        // Zero means success to the caller, so a listing that failed but maps to 0 is returned as
        // archiver_failed.
        return archiver_code(run) == 0 ? archiver_failed : archiver_code(run);
    }
    std::vector<ZipMember> members = parse_zipinfo(out);
    const long count = zipinfo_entry_count(out);
    // A negative count is ruled out before the cast, which would turn it into a huge size.
    if (count < 0 || static_cast<size_t>(count) != members.size()) {
        fprintf(stderr, "%s: zipinfo lists %zu members of %ld\n", archive.c_str(), members.size(),
                count);
        return archiver_failed;
    }
    for (const ZipMember& member : members) {
        names.push_back(member.name);
    }
    return 0;
}

} // namespace tools
