#include "tools/zip/zip_uncovered.h"

#include <string>
#include <vector>

#include <unistd.h>

#include "tools/common/file_pieces.h"
#include "tools/extract/archive_sniff.h"
#include "tools/extract/safe_extract.h"

namespace tools {

int find_uncovered_archive(FilePieces& file, const ZipLayout& layout, UncoveredArchive& found) {
    found = UncoveredArchive{};
    for (const ByteRange& range : layout.uncovered) {
        // Every kind: a ZIP local record the directory leaves out as much
        // as an LZH behind the stub; each only where it begins in these
        // bytes, whatever it reaches into.
        SniffRange sniffed;
        sniffed.begin = range.begin;
        sniffed.end = range.end;
        sniffed.limit = 1;
        std::vector<ArchiveFind> finds;
        if (file.fd() < 0 || sniff_archives(file.fd(), sniffed, finds) != 0) {
            return -1;
        }
        if (!finds.empty()) {
            found.offset = static_cast<long>(finds.front().offset);
            found.kind = kind_label(finds.front().kind);
            return 0;
        }
    }
    return 0;
}

std::string uncovered_archive_reason(const UncoveredArchive& found) {
    return found.kind + " archive at offset " + std::to_string(found.offset) +
           " outside the members the central directory lists";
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
    if (find_uncovered_archive(file, layout, found) != 0) {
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
