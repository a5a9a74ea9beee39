/*
 * Accounts for the bytes of an archive that its members do not explain. Ranges from the layout are
 * turned into the gaps between them, the gaps are searched for archive starts, and a find that is
 * no header of the archive's own becomes a reason. account_for_uncovered() drives this and, where
 * no archive begins in the uncovered bytes, also copies them into the target as one file, charged
 * to the upload's budget. It answers with an empty string when it has no doubt to report.
 */
#include "tools/extract/uncovered_bytes.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "tools/common/byte_source.h"
#include "tools/extract/safe_extract.h"

namespace tools {

namespace {

// With the .STB extension, eight characters keep the name within the DOS 8.3 form.
constexpr size_t stem_length = 8;

// How many finds one search hands back at most: a file may hold a header
// every few bytes.
constexpr size_t finds_at_once = 4096;

// Ranges are half-open: {10, 20} holds offsets 10 to 19, and 20 belongs to what follows.
bool inside(const std::vector<ByteRange>& ranges, uint64_t offset) {
    return std::any_of(ranges.begin(), ranges.end(), [offset](const ByteRange& range) {
        return offset >= range.begin && offset < range.end;
    });
}

// The base name of a host path, up to its first dot.
std::string stem_of(const std::string& archive) {
    const size_t slash = archive.rfind('/');
    std::string name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    // Cuts at the first dot, so GAME.DAT.ZOO gives GAME, while a name such as .ZOO gives an empty
    // stem. Without a dot, find() returns npos and the whole name stays.
    name = name.substr(0, name.find('.'));
    return name.substr(0, stem_length);
}

} // namespace

// Sweeps the ranges by their start, with `at` as the end of what is covered so far. They may
// overlap, nest or run past the file: {0,10}, {5,20} and {30,40} in a file of 50 bytes leave
// {20,30} and {40,50}. With no ranges the whole file is one gap, and an empty file has none.
std::vector<ByteRange> uncovered_ranges(std::vector<ByteRange> covered, size_t size) {
    std::sort(covered.begin(), covered.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    std::vector<ByteRange> gaps;
    size_t at = 0;
    for (const ByteRange& range : covered) {
        const size_t end = std::min(range.end, size);
        if (range.begin > at && at < size) {
            gaps.push_back({at, std::min(range.begin, size)});
        }
        // The maximum keeps a range nested in an earlier one from moving `at` back and reporting
        // covered bytes as a gap.
        at = std::max(at, end);
    }
    if (at < size) {
        gaps.push_back({at, size});
    }
    return gaps;
}

// The pointer returned points into `finds`, so it is good only as long as that vector is left
// unchanged.
const ArchiveFind* unaccounted_find(const std::vector<ArchiveFind>& finds,
                                    const ArchiveLayout& layout) {
    // Archives of many members have many own headers, and a search as many
    // finds: each is looked up in a sorted copy.
    std::vector<uint64_t> own_headers = layout.own_headers;
    std::sort(own_headers.begin(), own_headers.end());
    for (const ArchiveFind& find : finds) {
        // The offset alone is not enough: an archive of another kind starting at one of the
        // archive's own headers is still reported.
        const bool own = find.kind == layout.kind &&
                         std::binary_search(own_headers.begin(), own_headers.end(), find.offset);
        if (!own && !inside(layout.member_data, find.offset)) {
            return &find;
        }
    }
    return nullptr;
}

// Returns 0 when the search ran through, whether or not it found something; `found.kind` stays
// none when nothing was found. The first unaccounted archive ends the search.
int find_unaccounted(const std::string& archive, const ArchiveLayout& layout, ArchiveFind& found) {
    found = ArchiveFind{};
    const int fd = posix::open_for_reading(archive, posix::read_regular_only);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        close(fd);
        return -1;
    }
    const auto size = static_cast<size_t>(info.st_size);
    int result = 0;
    // The gaps here are those between member data, not between `covered` ranges, so the archive's
    // own headers are searched too; unaccounted_find() then lets the expected ones pass.
    for (const ByteRange& range : uncovered_ranges(layout.member_data, size)) {
        for (size_t from = range.begin; from < range.end && found.kind == UploadKind::none;) {
            SniffRange sniffed;
            sniffed.begin = from;
            sniffed.end = range.end;
            sniffed.limit = finds_at_once;
            std::vector<ArchiveFind> finds;
            if (sniff_archives(fd, sniffed, finds) != 0) {
                result = -1;
                break;
            }
            if (const ArchiveFind* find = unaccounted_find(finds, layout)) {
                // Copied, because `finds` ends with this turn of the loop.
                found = *find;
            }
            // A batch below the limit means the range is exhausted. A full one may have been cut
            // off, so the search goes on one byte past its last find: after a last find at 90000,
            // from 90001.
            if (finds.size() < finds_at_once) {
                break;
            }
            from = finds.back().offset + 1;
        }
        if (result != 0 || found.kind != UploadKind::none) {
            break;
        }
    }
    close(fd);
    return result;
}

std::string uncovered_file_name(const std::string& archive) {
    // LONGFILENAME.ARJ gives LONGFILE.STB, and .ZOO gives ARCHIVE.STB.
    const std::string stem = stem_of(archive);
    // A stem of nothing plain still names a file.
    return plain_name(stem.empty() ? "ARCHIVE" : stem) + ".STB";
}

std::string unaccounted_reason(const ArchiveFind& find) {
    return std::string(kind_label(find.kind)) + " " + find.what + " at offset " +
           std::to_string(find.offset) + " lies outside the archive's members";
}

std::string account_for_uncovered(const std::string& archive, const ArchiveLayout& layout,
                                  const std::string& target, ExtractBudget& budget) {
    ByteSource source;
    ArchiveFind find;
    if (source.open(archive) != 0 || find_unaccounted(archive, layout, find) != 0) {
        return "cannot read the archive again for what lies outside its members";
    }
    const std::string reason = find.kind == UploadKind::none ? "" : unaccounted_reason(find);
    const std::vector<ByteRange> ranges = uncovered_ranges(layout.covered, source.size());
    // Only an archive that begins in the uncovered bytes keeps them from
    // the scan (one in a comment, say, keeps the note alone); any find
    // there is one the walk does not account for.
    bool archive_there = false;
    for (const ByteRange& range : ranges) {
        SniffRange sniffed;
        sniffed.begin = range.begin;
        sniffed.end = range.end;
        // One find is enough, as only the presence of an archive matters here.
        sniffed.limit = 1;
        std::vector<ArchiveFind> finds;
        if (sniff_archives(archive, sniffed, finds) != 0) {
            return "cannot read the archive again for what lies outside its members";
        }
        archive_there = archive_there || !finds.empty();
    }
    // With nothing uncovered, or an archive among the uncovered bytes, no file is written, and any
    // reason found above is still returned.
    if (ranges.empty() || archive_there) {
        return reason;
    }
    unsigned long long total = 0;
    for (const ByteRange& range : ranges) {
        total += range.end - range.begin;
    }
    const std::string what = std::to_string(total) + " bytes outside the members";
    // Asked before anything is written, so that bytes over the budget never reach the disk; the
    // budget is charged only once the file is complete.
    if (!budget_allows(budget, total, 1)) {
        return what + ": past what the upload may extract";
    }
    std::string chosen;
    const int fd = create_unique(target, uncovered_file_name(archive), chosen);
    if (fd < 0) {
        return what + " could not be kept";
    }
    bool written = true;
    for (const ByteRange& range : ranges) {
        // The gaps are written one after another without separators, and after a failed copy the
        // remaining ones are skipped.
        written = written && source.copy(range.begin, range.end - range.begin, write_into(fd)) == 0;
    }
    // finish_new() comes first in the condition so that it runs even after a failed copy; either
    // failure removes the partial file.
    if (posix::finish_new(fd, 0, 0) != 0 || !written) {
        unlink(chosen.c_str());
        return what + " could not be kept";
    }
    if (!budget_take(budget, total, 1)) {
        return what + ": past what the upload may extract";
    }
    return reason;
}

} // namespace tools
