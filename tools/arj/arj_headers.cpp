#include "tools/arj/arj_headers.h"

#include "tools/extract/extract_limit.h"

namespace tools {

namespace {

// The largest basic header arj reads: the fixed part, a name and a comment.
constexpr size_t max_basic_header = 2600;
constexpr size_t min_first_header = 30;

bool id_at(ByteSource& source, size_t at) {
    return source.holds(at, 4) && source.byte(at) == 0x60 && source.byte(at + 1) == 0xea;
}

// The extended headers after a basic header, each with its own CRC.
// Returns the offset after the chain, or 0 when it is cut or damaged.
size_t skip_extended(ByteSource& source, size_t at) {
    for (;;) {
        if (!source.holds(at, 2)) {
            return 0;
        }
        const size_t extended = source.le16(at);
        at += 2;
        if (extended == 0) {
            return at;
        }
        if (!source.holds(at, extended + 4) ||
            source.crc32(at, extended) != source.le32(at + extended)) {
            return 0;
        }
        at += extended + 4;
    }
}

// Whether arj takes a header at `at` when it looks for the first one: its
// ID, a basic header no larger than arj reads (even one too small to be
// any header, at which it then fails), and that header's CRC-32.
bool taken_as_first(ByteSource& source, size_t at) {
    if (!id_at(source, at)) {
        return false;
    }
    const size_t size = source.le16(at + 2);
    return size <= max_basic_header && source.holds(at + 4, size + 4) &&
           source.crc32(at + 4, size) == source.le32(at + 4 + size);
}

// Where arj starts: the first header it takes, searched as far as it looks.
size_t first_header(ByteSource& source) {
    const size_t size = source.size();
    const size_t end = size < 2 ? 0 : (size - 2 < arj_search_bytes ? size - 2 : arj_search_bytes);
    for (size_t at = source.find(0x60, 0, end); at != std::string::npos;
         at = source.find(0x60, at + 1, end)) {
        if (taken_as_first(source, at)) {
            return at;
        }
    }
    return std::string::npos;
}

} // namespace

bool arj_header_at(ByteSource& source, size_t at) {
    return taken_as_first(source, at) && source.le16(at + 2) >= min_first_header;
}

bool arj_header_at(const std::string& bytes, size_t at) {
    ByteSource source(bytes);
    return arj_header_at(source, at);
}

int read_arj_archive(ByteSource& source, ArjArchive& archive) {
    archive = ArjArchive{};
    size_t at = first_header(source);
    if (at == std::string::npos) {
        return -1;
    }
    archive.start = at;
    bool main_header = true;
    for (;;) {
        if (!id_at(source, at)) {
            return -1;
        }
        const size_t size = source.le16(at + 2);
        if (size == 0) {
            if (main_header || source.failed()) {
                return -1;
            }
            archive.end_marker = at;
            return 0;
        }
        if (size > max_basic_header || !source.holds(at + 4, size + 4)) {
            return -1;
        }
        const size_t basic = at + 4;
        if (source.crc32(basic, size) != source.le32(basic + size)) {
            return -1;
        }
        const size_t first_size = source.byte(basic);
        if (first_size < min_first_header || first_size > size) {
            return -1;
        }
        ArjMember member;
        member.offset = at;
        member.flags = source.byte(basic + 4);
        member.method = static_cast<int>(source.byte(basic + 5));
        member.file_type = static_cast<int>(source.byte(basic + 6));
        member.compressed = source.le32(basic + 12);
        member.original = source.le32(basic + 16);
        member.crc = source.le32(basic + 20);
        const size_t name_end = source.find(0, basic + first_size, basic + size);
        if (name_end == std::string::npos) {
            return -1;
        }
        member.name = source.slice(basic + first_size, name_end - basic - first_size);
        at = skip_extended(source, basic + size + 4);
        if (at == 0 || source.failed()) {
            return -1;
        }
        if (main_header) {
            if (member.file_type != arj_main_header) {
                return -1;
            }
            main_header = false;
            archive.main_end = at;
            continue;
        }
        if (!source.holds(at, member.compressed)) {
            return -1;
        }
        member.data_offset = at;
        at += member.compressed;
        archive.members.push_back(member);
        if (archive.members.size() > extract_member_cap) {
            archive.too_many = true;
            return -1;
        }
    }
}

int read_arj_members(const std::string& bytes, std::vector<ArjMember>& members) {
    ByteSource source(bytes);
    ArjArchive archive;
    const int result = read_arj_archive(source, archive);
    members = archive.members;
    return result;
}

} // namespace tools
