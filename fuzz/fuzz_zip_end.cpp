// The ZIP end-record reader takes uploads: any bytes at all, records inside
// comments, lengths and offsets that lie. The record it finds must be one
// that is there; an archive it finds unambiguous must stay so, ending in
// the same record, once the board's comment is stamped into it. The walk
// of the archive's structures must account for each byte once, as covered
// or uncovered, and an archive it reads without doubt must keep its stub
// and its other members when members are deleted from it. The same bytes,
// read as the listings of unzip and zipinfo and as unzip's test report,
// must give member lists on which the checks agree with themselves.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "tools/common/byte_source.h"
#include "tools/zip/zip_comment.h"
#include "tools/zip/zip_delete.h"
#include "tools/zip/zip_end_record.h"
#include "tools/zip/zip_extract_check.h"
#include "tools/zip/zip_inventory.h"
#include "tools/zip/zip_layout.h"
#include "tools/zip/zip_listing.h"
#include "tools/zip/zip_test_report.h"

namespace {

void check_end_record(const std::string& bytes) {
    const tools::ZipEnd end = tools::find_zip_end(bytes);
    if (end.offset < 0) {
        return;
    }
    const auto at = static_cast<size_t>(end.offset);
    kro_fuzz::check(at + tools::zip_end_record_size <= bytes.size(), "a record past the end");
    kro_fuzz::check(bytes.compare(at, 4, "PK\x05\x06") == 0, "a record without its signature");
    if (end.ambiguous) {
        std::string refused;
        kro_fuzz::check(tools::with_zip_comment(bytes, "x", refused) != 0,
                        "an ambiguous archive was stamped");
        return;
    }
    const std::string comment = "Checked by our board\r\n";
    std::string stamped;
    if (tools::with_zip_comment(bytes, comment, stamped) != 0) {
        return;
    }
    const tools::ZipEnd after = tools::find_zip_end(stamped);
    kro_fuzz::check(!after.ambiguous, "stamping made the end ambiguous");
    kro_fuzz::check(after.offset == end.offset, "stamping moved the end record");
    kro_fuzz::check(stamped.compare(0, at + 20, bytes, 0, at + 20) == 0,
                    "stamping changed what comes before the comment");
    kro_fuzz::check(stamped.substr(at + tools::zip_end_record_size) == comment,
                    "the stamped comment is not the comment");
}

// Whether two ranges share a byte (an empty range holds none).
bool overlap(const tools::ByteRange& one, const tools::ByteRange& other) {
    return one.begin < one.end && other.begin < other.end && one.begin < other.end &&
           other.begin < one.end;
}

// What write_zip_without wrote to `fd`, read back whole (the inputs are small).
std::string written(int fd) {
    std::string bytes;
    char piece[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, piece, sizeof piece, at);
        if (got <= 0) {
            return bytes;
        }
        bytes.append(piece, static_cast<size_t>(got));
        at += got;
    }
}

void check_layout(const std::string& bytes) {
    tools::ByteSource file(bytes);
    tools::ByteSource locals(bytes);
    tools::ZipLayout layout;
    if (tools::read_zip_layout(file, locals, layout) != 0) {
        return;
    }
    uint64_t after = 0;
    for (const tools::ByteRange& range : layout.uncovered) {
        kro_fuzz::check(range.begin >= after && range.begin < range.end &&
                            range.end <= bytes.size(),
                        "uncovered ranges out of order, empty or past the end");
        after = range.end;
        for (const tools::ZipPlace& place : layout.entries) {
            kro_fuzz::check(!overlap(range, place.record), "a member's bytes counted uncovered");
        }
        kro_fuzz::check(!overlap(range, layout.directory) && !overlap(range, layout.end) &&
                            !overlap(range, layout.zip64_end),
                        "a structure's bytes counted uncovered");
    }
    for (const tools::ZipPlace& place : layout.entries) {
        kro_fuzz::check(place.record.end <= bytes.size(), "a member past the end of the file");
    }
    if (!layout.doubt.empty()) {
        return;
    }
    // Every other entry deleted: what is left keeps the stub and the rest.
    std::vector<bool> drop;
    size_t kept = 0;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        drop.push_back(i % 2 == 0);
        kept += i % 2 == 0 ? 0 : 1;
    }
    const int fd = memfd_create("zip", MFD_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (tools::write_zip_without(file, layout, drop, tools::write_into(fd)) == 0) {
        const std::string after_bytes = written(fd);
        tools::ByteSource again(after_bytes);
        tools::ByteSource again_locals(after_bytes);
        tools::ZipLayout rewritten;
        kro_fuzz::check(tools::read_zip_layout(again, again_locals, rewritten) == 0,
                        "the rewritten archive has no end record");
        const tools::ByteRange stub = tools::zip_stub(layout);
        kro_fuzz::check(after_bytes.compare(0, stub.end, bytes, 0, stub.end) == 0,
                        "the rewrite changed the stub");
        if (rewritten.doubt.empty()) {
            kro_fuzz::check(rewritten.entries.size() == kept, "the rewrite lost or added an entry");
            kro_fuzz::check(tools::zip_stub(rewritten) == stub, "the rewrite moved the stub");
        }
    }
    close(fd);
}

void check_listings(const std::string& text) {
    std::vector<tools::ZipEntry> entries = tools::parse_unzip_verbose(text);
    std::vector<tools::ZipEntry> reversed(entries.rbegin(), entries.rend());
    kro_fuzz::check(tools::same_entries(entries, reversed), "order made members differ");
    for (const tools::ZipEntry& entry : entries) {
        kro_fuzz::check(entry.crc.size() == 8, "a CRC of other than eight digits");
    }
    const std::vector<tools::ZipMember> members = tools::parse_zipinfo(text);
    const tools::ExpectedFiles expected =
        tools::expected_files(members, tools::zipinfo_entry_count(text));
    kro_fuzz::check(expected.lengths.size() <= members.size(), "more files than members");
    kro_fuzz::check(tools::missing_files(expected, expected.lengths).empty(),
                    "every listed file came out and still one is missing");
    // unzip's test report: a report that passes holds a skip for want of
    // a password; the same report never passes for two member counts.
    const long reported = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    if (tools::only_passwords_missing(text, reported)) {
        kro_fuzz::check(text.find(" unable to get password") != std::string::npos,
                        "a report passed without a member skipped");
        kro_fuzz::check(!tools::only_passwords_missing(text, reported + 1),
                        "a report passed for two member counts");
    }
    if (!expected.lengths.empty()) {
        std::vector<unsigned long long> short_one(expected.lengths.begin() + 1,
                                                  expected.lengths.end());
        kro_fuzz::check(!tools::missing_files(expected, short_one).empty(),
                        "a file did not come out and none is missing");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    check_end_record(bytes);
    check_layout(bytes);
    check_listings(bytes);
    return 0;
}
