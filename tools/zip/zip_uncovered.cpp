#include "tools/zip/zip_uncovered.h"

#include <cctype>
#include <string_view>

#include <unistd.h>

#include "tools/common/file_pieces.h"
#include "tools/extract/safe_extract.h"

namespace tools {

namespace {

// The signatures of a ZIP local header and end record: what marks a ZIP
// archive that a reader may open at that place.
bool zip_signature_in(FilePieces& file, const ByteRange& range, uint64_t& found) {
    constexpr size_t signature_size = 4;
    const std::string_view local("PK\x03\x04", 4);
    const std::string_view end("PK\x05\x06", 4);
    if (range.end - range.begin < signature_size) {
        return false;
    }
    // Pieces overlap by a signature's length less one, so that none is
    // cut in two.
    for (uint64_t at = range.begin; at + signature_size <= range.end;) {
        const uint64_t left = range.end - at;
        const size_t count = left < FilePieces::read_piece_bytes ? static_cast<size_t>(left)
                                                                 : FilePieces::read_piece_bytes;
        std::string_view piece;
        if (!file.read(at, count, piece)) {
            return false;
        }
        size_t first = std::string_view::npos;
        for (std::string_view signature : {local, end}) {
            const size_t hit = piece.find(signature);
            if (hit != std::string_view::npos && (first == std::string_view::npos || hit < first)) {
                first = hit;
            }
        }
        if (first != std::string_view::npos) {
            found = at + first;
            return true;
        }
        if (count < FilePieces::read_piece_bytes) {
            break;
        }
        at += count - (signature_size - 1);
    }
    return false;
}

} // namespace

int find_uncovered_archive(FilePieces& file, const ZipLayout& layout, UncoveredArchive& found) {
    found = UncoveredArchive{};
    for (const ByteRange& range : layout.uncovered) {
        if (range.end > file.size()) {
            return -1;
        }
        uint64_t at = 0;
        if (zip_signature_in(file, range, at)) {
            found.offset = static_cast<long>(at);
            found.kind = "ZIP";
            return 0;
        }
    }
    return 0;
}

std::string uncovered_archive_reason(const UncoveredArchive& found) {
    return "a " + found.kind + " archive at offset " + std::to_string(found.offset) +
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
