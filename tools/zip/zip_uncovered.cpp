#include "tools/zip/zip_uncovered.h"

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/common/file_pieces.h"
#include "tools/extract/archive_sniff.h"
#include "tools/extract/safe_extract.h"

namespace tools {

int find_unaccounted_archive(FilePieces& file, const ZipLayout& layout, UncoveredArchive& found) {
    found = UncoveredArchive{};
    if (file.fd() < 0) {
        return -1;
    }
    // What a find may be: one of the archive's own headers where the walk
    // met it, or anything inside a member's data (that member comes out,
    // and SCAN judges it as a file of its own). So only the bytes outside
    // the members' data are searched, every one of them: stub, headers,
    // names, extra fields, the directory with its comments, the end
    // records, the archive comment, whatever follows.
    std::vector<uint64_t> own_headers{layout.end.begin};
    std::vector<ByteRange> data;
    for (const ZipPlace& place : layout.entries) {
        own_headers.push_back(place.record.begin);
        if (place.data.end > place.data.begin) {
            data.push_back(place.data);
        }
    }
    std::sort(own_headers.begin(), own_headers.end());
    std::sort(data.begin(), data.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    std::vector<ByteRange> searched;
    uint64_t at = 0;
    for (const ByteRange& range : data) {
        if (range.begin > at) {
            searched.push_back({at, range.begin});
        }
        at = std::max(at, range.end);
    }
    if (at < file.size()) {
        searched.push_back({at, file.size()});
    }
    constexpr size_t finds_at_once = 4096;
    for (const ByteRange& range : searched) {
        for (uint64_t from = range.begin; from < range.end;) {
            SniffRange sniffed;
            sniffed.begin = from;
            sniffed.end = range.end;
            sniffed.limit = finds_at_once;
            std::vector<ArchiveFind> finds;
            if (sniff_archives(file.fd(), sniffed, finds) != 0) {
                return -1;
            }
            for (const ArchiveFind& find : finds) {
                if (find.kind == UploadKind::zip &&
                    std::binary_search(own_headers.begin(), own_headers.end(), find.offset)) {
                    continue;
                }
                found.offset = static_cast<long>(find.offset);
                found.kind = kind_label(find.kind);
                return 0;
            }
            if (finds.size() < finds_at_once) {
                break;
            }
            from = finds.back().offset + 1;
        }
    }
    return 0;
}

std::string uncovered_archive_reason(const UncoveredArchive& found) {
    return found.kind + " archive at offset " + std::to_string(found.offset) +
           ", outside the data of the members the central directory lists";
}

int account_for_zip(FilePieces& file, ZipLayout& layout, std::string& why) {
    why.clear();
    if (read_zip_layout(file, layout) != 0) {
        why = "not a ZIP archive: no end record can be read";
        return -1;
    }
    if (!layout.doubt.empty()) {
        why = layout.doubt;
        return -1;
    }
    UncoveredArchive found;
    if (find_unaccounted_archive(file, layout, found) != 0) {
        why = "cannot be read";
        return -1;
    }
    if (found.offset >= 0) {
        why = uncovered_archive_reason(found);
        return -1;
    }
    return 0;
}

int keeps_the_stub(const std::string& archive, const std::string& made, std::string& why) {
    FilePieces before;
    FilePieces after;
    ZipLayout old_layout;
    ZipLayout new_layout;
    if (before.open(archive) != 0 || read_zip_layout(before, old_layout) != 0 ||
        after.open(made) != 0) {
        why = "cannot be read";
        return -1;
    }
    if (account_for_zip(after, new_layout, why) != 0) {
        why = "the change would leave " + why;
        return -1;
    }
    const ByteRange stub = zip_stub(old_layout);
    if (zip_stub(new_layout) != stub || !same_pieces(before, after, stub.begin, stub.end)) {
        why = "the change would alter the stub in front of the archive";
        return -1;
    }
    return 0;
}

std::string zip_stub_file_name(const std::string& archive) {
    const size_t slash = archive.rfind('/');
    std::string base = slash == std::string::npos ? archive : archive.substr(slash + 1);
    base = base.substr(0, base.find('.'));
    base = base.empty() ? "ARCHIVE" : plain_name(base);
    if (base.size() > 8) {
        base.resize(8);
    }
    return base + ".STB";
}

int write_uncovered(FilePieces& file, const ZipLayout& layout, const std::string& archive,
                    const std::string& target, std::string& written) {
    std::string chosen;
    const int fd = create_unique(target, zip_stub_file_name(archive), chosen);
    if (fd < 0) {
        return -1;
    }
    bool copied = true;
    for (const ByteRange& range : layout.uncovered) {
        if (copy_pieces(file, range.begin, range.end, fd) != 0) {
            copied = false;
            break;
        }
    }
    if (close(fd) != 0 || !copied) {
        unlink(chosen.c_str());
        return -1;
    }
    written = chosen;
    return 0;
}

} // namespace tools
