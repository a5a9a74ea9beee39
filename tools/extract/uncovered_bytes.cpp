#include "tools/extract/uncovered_bytes.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include "platform/posix/write_new.h"
#include "tools/common/byte_source.h"
#include "tools/extract/safe_extract.h"

namespace tools {

namespace {

constexpr size_t stem_length = 8;

bool inside(const std::vector<ByteRange>& ranges, uint64_t offset) {
    return std::any_of(ranges.begin(), ranges.end(), [offset](const ByteRange& range) {
        return offset >= range.begin && offset < range.end;
    });
}

// The base name of a host path, up to its first dot.
std::string stem_of(const std::string& archive) {
    const size_t slash = archive.rfind('/');
    std::string name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    return name.substr(0, stem_length);
}

} // namespace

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
        at = std::max(at, end);
    }
    if (at < size) {
        gaps.push_back({at, size});
    }
    return gaps;
}

const ArchiveFind* unaccounted_find(const std::vector<ArchiveFind>& finds,
                                    const ArchiveLayout& layout) {
    for (const ArchiveFind& find : finds) {
        const bool own = find.kind == layout.kind &&
                         std::find(layout.own_headers.begin(), layout.own_headers.end(),
                                   find.offset) != layout.own_headers.end();
        if (!own && !inside(layout.member_data, find.offset)) {
            return &find;
        }
    }
    return nullptr;
}

std::string uncovered_file_name(const std::string& archive) {
    const std::string stem = stem_of(archive);
    // A stem of nothing plain still names a file.
    return plain_name(stem.empty() ? "ARCHIVE" : stem) + ".STB";
}

std::string account_for_uncovered(const std::string& archive, const ArchiveLayout& layout,
                                  const std::string& target, ExtractBudget& budget) {
    ByteSource source;
    std::vector<ArchiveFind> finds;
    if (source.open(archive) != 0 || sniff_archives(archive, SniffRange{}, finds) != 0) {
        return "cannot read the archive again for what lies outside its members";
    }
    std::string reason;
    if (const ArchiveFind* find = unaccounted_find(finds, layout)) {
        reason = std::string(kind_label(find->kind)) + " " + find->what + " at offset " +
                 std::to_string(find->offset) + " lies outside the archive's members";
    }
    const std::vector<ByteRange> ranges = uncovered_ranges(layout.covered, source.size());
    const bool archive_there = std::any_of(
        finds.begin(), finds.end(), [&](const ArchiveFind& f) { return inside(ranges, f.offset); });
    if (ranges.empty() || archive_there) {
        return reason;
    }
    unsigned long long total = 0;
    for (const ByteRange& range : ranges) {
        total += range.end - range.begin;
    }
    const std::string what = std::to_string(total) + " bytes outside the members";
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
        written = written && source.copy(range.begin, range.end - range.begin, write_into(fd)) == 0;
    }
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
