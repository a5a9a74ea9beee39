#include "tools/extract/archive_sniff.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "tools/arc/arc_archive.h"
#include "tools/arj/arj_headers.h"
#include "tools/extract/foreign_containers.h"
#include "tools/lzh/lzh_archive.h"
#include "tools/zip/zip_end_record.h"
#include "tools/zip/zip_record_check.h"
#include "tools/zoo/zoo_archive.h"

namespace tools {

namespace {

// The file is read a block at a time, with enough after the block for
// the longest header a candidate in it may need (an LZH level 2 header,
// a ZIP local header with its name and extra field: 64 KiB each).
constexpr size_t block_bytes = 1 << 20;
constexpr size_t header_reach = (1 << 16) + 128;

// What each check reads of a candidate: the longest header it needs.
constexpr size_t arj_header_reach = 4 + 2600 + 4;
constexpr size_t zoo_header_reach = 34;
constexpr size_t arc_header_reach = 29;
constexpr size_t longest_zip_comment = 65535;

constexpr unsigned char zoo_tag[4] = {0xdc, 0xa7, 0xc4, 0xfd};

// Reads up to `length` bytes at `offset`; fewer only at the end of the
// file (`out` is made no longer than what the file holds there, so a small
// file costs no large buffer). Returns 0, or -1.
int read_at(int fd, uint64_t offset, size_t length, std::string& out) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return -1;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    const uint64_t there = offset < size ? size - offset : 0;
    out.resize(there < length ? static_cast<size_t>(there) : length);
    length = out.size();
    size_t got = 0;
    while (got < length) {
        ssize_t count = pread(fd, out.data() + got, length - got, static_cast<off_t>(offset + got));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            out.clear();
            return -1;
        }
        if (count == 0) {
            break;
        }
        got += static_cast<size_t>(count);
    }
    out.resize(got);
    return 0;
}

int regular_size(int fd, uint64_t& size) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return 0;
}

// The bytes of the file from a candidate on: what the piece holds of them.
struct Window {
    const char* data = nullptr;
    size_t length = 0;   // in the piece
    uint64_t offset = 0; // in the file
    uint64_t file_size = 0;

    std::string copy(size_t reach) const {
        return std::string(data, length < reach ? length : reach);
    }
    std::string_view view() const { return std::string_view(data, length); }
};

// An ARC member counts only when the header after it (or the file's end)
// stands where its size says: one stray mark byte is not an archive.
bool arc_member_at(int fd, const Window& window, bool& read_failed) {
    const ArcHeader header =
        read_arc_header(window.copy(arc_header_reach), window.file_size - window.offset);
    if (header.what != ArcHeader::What::member) {
        return false;
    }
    const uint64_t next = window.offset + header.length;
    if (next == window.file_size) {
        return true; // arc reads an archive without its end mark
    }
    if (header.length + 2 <= window.length) {
        return arc_mark_at(std::string(window.view().substr(header.length, 2)));
    }
    std::string mark;
    if (read_at(fd, next, 2, mark) != 0) {
        read_failed = true;
        return false;
    }
    return arc_mark_at(mark);
}

// "-lh?-", "-lz?-" or "-pm?-": the method text of an LZH header, looked
// at before the header is.
bool method_text_at(const unsigned char* p) {
    return p[0] == '-' && p[4] == '-' &&
           ((p[1] == 'l' && (p[2] == 'h' || p[2] == 'z')) || (p[1] == 'p' && p[2] == 'm'));
}

// How much of the file an LZH header at `p` (22 bytes at least) can
// need: its own size for levels 0, 2 and 3; level 1 keeps its extended
// headers behind the fixed part.
size_t lzh_header_reach(const unsigned char* p) {
    switch (p[20]) {
    case 0:
        return 2 + static_cast<size_t>(p[0]);
    case 2:
        return static_cast<size_t>(p[0] | p[1] << 8);
    case 3: {
        const uint64_t size = static_cast<uint64_t>(p[24]) | static_cast<uint64_t>(p[25]) << 8 |
                              static_cast<uint64_t>(p[26]) << 16 |
                              static_cast<uint64_t>(p[27]) << 24;
        return size < header_reach ? static_cast<size_t>(size) : header_reach;
    }
    default:
        return header_reach;
    }
}

// The first byte of a candidate, or the bytes where the LZH method text
// and the ZOO tag stand after it: cheap to test at every offset.
bool maybe_header(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    return c == 'P' || c == 0x60 || c == 0x1a || (n > 2 && p[2] == '-') ||
           (n > 20 && p[20] == zoo_tag[0]);
}

// The find of `kinds` (and of foreign containers, when asked for) at the
// window's start, if any.
bool find_at(int fd, const Window& window, KindSet kinds, bool containers, ArchiveFind& find,
             bool& read_failed) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(window.data);
    const size_t n = window.length;
    find.offset = window.offset;
    if (containers && (window.offset == 0 || may_start_foreign_container(p, n))) {
        const char* format = foreign_container_at(window.view(), window.offset == 0);
        if (format != nullptr) {
            find.kind = UploadKind::other;
            find.what = format;
            return true;
        }
    }
    if ((kinds & kind_bit(UploadKind::zip)) != 0 && n >= 4 && p[0] == 'P' && p[1] == 'K') {
        if (p[2] == 3 && p[3] == 4 && zip_local_header_at(window.view())) {
            find.kind = UploadKind::zip;
            find.what = "local header";
            return true;
        }
        if (p[2] == 5 && p[3] == 6 && zip_end_record_at(window.view(), window.offset)) {
            find.kind = UploadKind::zip;
            find.what = "end record";
            return true;
        }
    }
    if ((kinds & kind_bit(UploadKind::arj)) != 0 && n >= 4 && p[0] == 0x60 && p[1] == 0xea &&
        arj_header_at(window.copy(arj_header_reach), 0)) {
        find.kind = UploadKind::arj;
        find.what = "header";
        return true;
    }
    if ((kinds & kind_bit(UploadKind::lzh)) != 0 && n >= 22 && method_text_at(p + 2) &&
        lzh_header_at(window.copy(lzh_header_reach(p)))) {
        find.kind = UploadKind::lzh;
        find.what = "member header";
        return true;
    }
    if ((kinds & kind_bit(UploadKind::zoo)) != 0 && n >= zoo_header_reach &&
        memcmp(p + 20, zoo_tag, sizeof zoo_tag) == 0 &&
        zoo_header_at(window.copy(zoo_header_reach), window.file_size - window.offset)) {
        find.kind = UploadKind::zoo;
        find.what = "archive header";
        return true;
    }
    if ((kinds & kind_bit(UploadKind::arc)) != 0 && n >= 2 && p[0] == 0x1a && p[1] != 0 &&
        arc_mark_at(window.copy(2)) && arc_member_at(fd, window, read_failed)) {
        find.kind = UploadKind::arc;
        find.what = "member header";
        return true;
    }
    return false;
}

} // namespace

int sniff_archives(int fd, const SniffRange& range, std::vector<ArchiveFind>& finds) {
    finds.clear();
    uint64_t size = 0;
    if (regular_size(fd, size) != 0) {
        return -1;
    }
    const uint64_t end = range.end < size ? range.end : size;
    std::string piece;
    for (uint64_t at = range.begin; at < end && finds.size() < range.limit;) {
        if (read_at(fd, at, block_bytes + header_reach, piece) != 0) {
            return -1;
        }
        if (piece.empty()) {
            return 0; // the file was cut short meanwhile
        }
        const uint64_t block_end = at + (piece.size() < block_bytes ? piece.size() : block_bytes);
        const uint64_t stop = block_end < end ? block_end : end;
        for (uint64_t offset = at; offset < stop && finds.size() < range.limit; ++offset) {
            const size_t in_piece = static_cast<size_t>(offset - at);
            const auto* here = reinterpret_cast<const unsigned char*>(piece.data()) + in_piece;
            const size_t left = piece.size() - in_piece;
            if (!maybe_header(here, left) &&
                !(range.foreign_containers &&
                  (offset == 0 || may_start_foreign_container(here, left)))) {
                continue;
            }
            Window window{.data = piece.data() + in_piece,
                          .length = piece.size() - in_piece,
                          .offset = offset,
                          .file_size = size};
            ArchiveFind find;
            bool read_failed = false;
            if (find_at(fd, window, range.kinds, range.foreign_containers, find, read_failed)) {
                finds.push_back(find);
            }
            if (read_failed) {
                return -1;
            }
        }
        at = block_end;
    }
    return 0;
}

int sniff_archives(const std::string& path, const SniffRange& range,
                   std::vector<ArchiveFind>& finds) {
    finds.clear();
    const int fd = posix::open_for_reading(path, posix::read_regular_only | posix::read_no_follow);
    if (fd < 0) {
        return -1;
    }
    int result = sniff_archives(fd, range, finds);
    close(fd);
    return result;
}

int archiver_start(int fd, UploadKind kind, bool& found, uint64_t& offset) {
    found = false;
    offset = 0;
    uint64_t size = 0;
    if (regular_size(fd, size) != 0) {
        return -1;
    }
    std::string bytes;
    switch (kind) {
    case UploadKind::arj: {
        std::vector<ArchiveFind> finds;
        SniffRange range;
        range.kinds = kind_bit(UploadKind::arj);
        range.limit = 1;
        if (sniff_archives(fd, range, finds) != 0) {
            return -1;
        }
        found = !finds.empty();
        offset = found ? finds[0].offset : 0;
        return 0;
    }
    case UploadKind::zip: {
        // unzip's search for the end record reaches a comment's length
        // back from the last possible record.
        const uint64_t tail = zip_end_record_size + longest_zip_comment;
        const uint64_t from = size > tail ? size - tail : 0;
        if (read_at(fd, from, static_cast<size_t>(size - from), bytes) != 0) {
            return -1;
        }
        const ZipEnd end = find_zip_end(bytes);
        found = end.offset >= 0;
        offset = found ? from + static_cast<uint64_t>(end.offset) : 0;
        return 0;
    }
    case UploadKind::lzh: {
        if (read_at(fd, 0, lhasa_search_span + header_reach, bytes) != 0) {
            return -1;
        }
        const size_t start = lhasa_start(bytes);
        found = start != std::string::npos && lzh_header_at(bytes.substr(start, header_reach));
        offset = found ? start : 0;
        return 0;
    }
    case UploadKind::zoo:
        if (read_at(fd, 0, zoo_header_reach, bytes) != 0) {
            return -1;
        }
        found = zoo_header_at(bytes, size);
        return 0;
    default:
        return 0;
    }
}

int archive_kind_to_open(int fd, UploadKind named, UploadKind& kind) {
    kind = UploadKind::none;
    bool found = false;
    uint64_t offset = 0;
    // Its own kind's archiver first: a self-extractor named for its kind
    // stays what it is.
    for (UploadKind candidate :
         {named, UploadKind::zoo, UploadKind::lzh, UploadKind::arj, UploadKind::zip}) {
        if (candidate != UploadKind::zoo && candidate != UploadKind::lzh &&
            candidate != UploadKind::arj && candidate != UploadKind::zip) {
            continue;
        }
        if (archiver_start(fd, candidate, found, offset) != 0) {
            return -1;
        }
        if (found) {
            kind = candidate;
            return 0;
        }
    }
    return 0;
}

const char* kind_label(UploadKind kind) {
    switch (kind) {
    case UploadKind::arj:
        return "ARJ";
    case UploadKind::zip:
        return "ZIP";
    case UploadKind::lzh:
        return "LZH";
    case UploadKind::zoo:
        return "ZOO";
    case UploadKind::arc:
        return "ARC";
    case UploadKind::other:
        return "foreign";
    default:
        return "no archive";
    }
}

} // namespace tools
