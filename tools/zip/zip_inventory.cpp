/*
 * Lists an archive's members through two unzip runs and lets a changed archive replace the old one
 * only when its members are the expected ones. read_zip_entries runs both listings and checks the
 * parsed member lines of one against the entry count of the other. replace_if_members_are looks at
 * the new file's end record, then its stub, then its members, and removes it at the first of these
 * that fails.
 */
#include "tools/zip/zip_inventory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include <unistd.h>

#include "tools/adapters.h"
#include "tools/common/text_lines.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/archive_date.h"
#include "tools/extract/checked_rewrite.h"
#include "tools/zip/zip_end_record.h"
#include "tools/zip/zip_uncovered.h"
#include "tools/zip/zip_words.h"

namespace tools {

namespace {

// Empty text is refused, so a field missing from a short line never passes for a number. The cast
// keeps bytes above 127 from reaching isdigit as negative values, which is undefined.
bool all_of_kind(const std::string& text, int (*kind)(int)) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (kind(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// The next blank-separated field of `line` from `at`; empty at the end.
std::string next_field(const std::string& line, size_t& at) {
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    size_t end = line.find(' ', at);
    if (end == std::string::npos) {
        end = line.size();
    }
    std::string field = line.substr(at, end - at);
    at = end;
    return field;
}

} // namespace

std::vector<ZipEntry> parse_unzip_verbose(const std::string& output) {
    std::vector<ZipEntry> entries;
    for (const std::string& line : split_lines(output)) {
        // length method size ratio date time crc, two blanks, the name
        size_t at = 0;
        std::string fields[7];
        for (std::string& field : fields) {
            field = next_field(line, at);
        }
        // After seven fields `at` stands on the blank behind the crc. Exactly two blanks are
        // skipped, so a name keeps its own: "1a2b3c4d" followed by three blanks and "x y" gives
        // the name " x y". A line that ends early fails the tests, as does one with an empty name.
        if (!all_of_kind(fields[0], isdigit) || !all_of_kind(fields[2], isdigit) ||
            fields[6].size() != 8 || !all_of_kind(fields[6], isxdigit) ||
            line.compare(at, 2, "  ") != 0 || at + 2 >= line.size()) {
            continue;
        }
        ZipEntry entry;
        entry.length = strtoull(fields[0].c_str(), nullptr, 10);
        entry.crc = fields[6];
        entry.name = line.substr(at + 2);
        entries.push_back(entry);
    }
    return entries;
}

long zipinfo_entry_count(const std::string& output) {
    const std::string head = "Zip file size: ";
    const std::string count = "number of entries: ";
    for (const std::string& line : split_lines(output)) {
        if (line.rfind(head, 0) != 0) {
            continue;
        }
        size_t at = line.find(count);
        if (at == std::string::npos) {
            return -1;
        }
        const std::string digits = line.substr(at + count.size());
        // The digits must run to the end of the line. Nine of them at most (999999999) fit a
        // 32-bit long, so strtol cannot overflow.
        if (!all_of_kind(digits, isdigit) || digits.size() > 9) {
            return -1;
        }
        return strtol(digits.c_str(), nullptr, 10);
    }
    return -1;
}

int read_zip_entries(const std::string& archive, std::vector<ZipEntry>& entries) {
    std::string verbose;
    ToolRun run = run_tool_capture("/usr/bin/unzip", {"-vqq", archive}, verbose);
    if (!zip_listing_ran(run)) {
        // A listing that is not accepted may still map to code 0; passing that on would tell the
        // caller that the entries had been read.
        return archiver_code(run) == 0 ? archiver_failed : archiver_code(run);
    }
    std::string info;
    run = run_tool_capture("/usr/bin/unzip", {"-Zl", "-T", archive}, info);
    if (!zip_listing_ran(run)) {
        return archiver_code(run) == 0 ? archiver_failed : archiver_code(run);
    }
    entries = parse_unzip_verbose(verbose);
    const long count = zipinfo_entry_count(info);
    // A member line the parser passed over shows up here, say 3 entries against a count of 4.
    // `entries` is already filled by then, so callers must go by the return code.
    if (count < 0 || static_cast<size_t>(count) != entries.size()) {
        fprintf(stderr, "%s: unzip lists %zu members of %ld\n", archive.c_str(), entries.size(),
                count);
        return archiver_failed;
    }
    return 0;
}

bool same_entries(std::vector<ZipEntry> one, std::vector<ZipEntry> other) {
    auto order = [](const ZipEntry& a, const ZipEntry& b) {
        // The order covers the same three fields that == compares. By name alone, two members of
        // one name could sort either way and equal lists would seem to differ.
        return std::tie(a.name, a.crc, a.length) < std::tie(b.name, b.crc, b.length);
    };
    std::sort(one.begin(), one.end(), order);
    std::sort(other.begin(), other.end(), order);
    return one == other;
}

int replace_if_members_are(const std::string& made, const std::string& archive,
                           const std::vector<ZipEntry>& expected) {
    ZipEnd end;
    if (read_zip_end(made, end) != 0 || end.offset < 0 || end.ambiguous) {
        fprintf(stderr, "%s: the change would leave its end in doubt; the archive is kept\n",
                archive.c_str());
        unlink(made.c_str());
        return archiver_failed;
    }
    std::string why;
    if (keeps_the_stub(archive, made, why) != 0) {
        fprintf(stderr, "%s: %s; the archive is kept as it was\n", archive.c_str(), why.c_str());
        unlink(made.c_str());
        return archiver_failed;
    }
    std::vector<ZipEntry> after;
    int code = read_zip_entries(made, after);
    if (code == 0 && !same_entries(expected, after)) {
        fprintf(stderr, "%s: the change would alter its members; the archive is kept as it was\n",
                archive.c_str());
        code = archiver_failed;
    }
    if (code != 0) {
        unlink(made.c_str());
        return code;
    }
    // The date has to be read before the move, since afterwards this path names the new file.
    ArchiveDate date = remember_date(archive);
    if (put_in_place(made, archive) != 0) {
        return archiver_failed;
    }
    restore_date(archive, date);
    return 0;
}

} // namespace tools
