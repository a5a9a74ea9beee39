#include "tools/lzh/lzh_archive.h"

#include "tools/common/archive_crc.h"
#include "tools/extract/extract_limit.h"

namespace tools {

namespace {

// lhasa checks a place only with 13 bytes from it in the file.
constexpr size_t lhasa_match_bytes = 13;
constexpr const char* amiga_sfx_mark = "LhASFX V1.2,";

bool method_like(ByteSource& source, size_t at) {
    if (source.byte(at) != '-' || source.byte(at + 4) != '-') {
        return false;
    }
    const unsigned first = source.byte(at + 1);
    const unsigned second = source.byte(at + 2);
    return (first == 'l' && (second == 'h' || second == 'z')) || (first == 'p' && second == 'm');
}

// The methods lhasa takes for the start of an archive behind a stub.
bool lhasa_start_method(ByteSource& source, size_t at) {
    if (source.byte(at) != '-' || source.byte(at + 4) != '-') {
        return false;
    }
    const unsigned a = source.byte(at + 1);
    const unsigned b = source.byte(at + 2);
    const unsigned c = source.byte(at + 3);
    return (a == 'l' && b == 'h') || (a == 'l' && b == 'z' && (c == '4' || c == '5' || c == 's')) ||
           (a == 'p' && b == 'm' && c != 's');
}

// Level 0 and 1 names and directories separate components with 0xFF (or
// the writer's own "\" or "/").
std::string component_path(const std::string& raw) {
    std::string out = raw;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) == 0xff || c == '\\') {
            c = '/';
        }
    }
    return out;
}

// What the extended headers of one member say.
struct Extended {
    std::string name;
    std::string directory;
    bool has_crc = false;
    size_t crc_at = 0; // where the header's own CRC-16 is stored
};

// Reads the chain of extended headers starting at `at` with first size
// `size`; returns the offset after the chain, or 0 when it runs past
// `limit`.
size_t read_extended(ByteSource& source, size_t at, size_t size, size_t limit, Extended& extended) {
    while (size != 0) {
        if (size < 3 || at > limit || size > limit - at) {
            return 0;
        }
        const unsigned type = source.byte(at);
        if (type == 0x00) {
            if (size < 5 || extended.has_crc) {
                return 0;
            }
            extended.has_crc = true;
            extended.crc_at = at + 1;
        } else if (type == 0x01) {
            extended.name = source.slice(at + 1, size - 3);
        } else if (type == 0x02) {
            extended.directory = source.slice(at + 1, size - 3);
        }
        const size_t next = source.le16(at + size - 2);
        at += size;
        size = next;
    }
    return at;
}

// The CRC-16 of the header bytes [from, to) with its own CRC field counted
// as zero, as the archiver computes it.
bool header_crc_holds(ByteSource& source, size_t from, size_t to, size_t crc_at) {
    const char zero[2] = {0, 0};
    uint16_t crc = source.crc16(from, crc_at - from);
    crc = crc16_update(crc, zero, 2);
    crc = source.crc16(crc_at + 2, to - crc_at - 2, crc);
    return crc == source.le16(crc_at);
}

// A level 2 header's size is two bytes: one whose low byte is zero is a
// header all the same, not the end mark, when a level 2 header stands there.
bool level2_at(ByteSource& source, size_t at) {
    return source.holds(at, 26) && method_like(source, at + 2) && source.byte(at + 20) == 2 &&
           source.le16(at) >= 26;
}

// Parses one member at `at`. Returns 1 with `member` filled, 0 at the end
// mark or the end of the file, -1 when the header is not valid. With
// `data_must_fit` false the member's data may run past the end of the file.
int read_member(ByteSource& source, size_t at, LzhMember& member, bool data_must_fit = true) {
    if (at >= source.size() || (source.byte(at) == 0 && !level2_at(source, at))) {
        return 0;
    }
    if (!source.holds(at, 22) || !method_like(source, at + 2)) {
        return -1;
    }
    member = LzhMember{};
    member.offset = at;
    member.method = source.slice(at + 2, 5);
    member.compressed = source.le32(at + 7);
    member.original = source.le32(at + 11);
    member.level = static_cast<int>(source.byte(at + 20));
    std::string name;
    Extended extended;
    if (member.level == 0 || member.level == 1) {
        const size_t header_size = source.byte(at);
        if (header_size < 22 || !source.holds(at + 2, header_size)) {
            return -1;
        }
        unsigned sum = 0;
        for (const char c : source.slice(at + 2, header_size)) {
            sum += static_cast<unsigned char>(c);
        }
        if ((sum & 0xff) != source.byte(at + 1)) {
            return -1;
        }
        const size_t name_length = source.byte(at + 21);
        // Name, data CRC, and for level 1 the OS byte and the first size.
        const size_t fixed_end = 22 + name_length + 2 + (member.level == 1 ? 3 : 0);
        if (fixed_end > 2 + header_size) {
            return -1;
        }
        name = source.slice(at + 22, name_length);
        member.data_crc = source.le16(at + 22 + name_length);
        const uint32_t skip = member.compressed; // data, and level 1's extended headers
        size_t data_at = at + 2 + header_size;
        if (member.level == 1) {
            const size_t first = source.le16(at + header_size);
            const size_t chain_end = read_extended(source, data_at, first, source.size(), extended);
            if (chain_end == 0 || chain_end - data_at > skip) {
                return -1;
            }
            if (extended.has_crc && !header_crc_holds(source, at, chain_end, extended.crc_at)) {
                return -1;
            }
            member.compressed = skip - static_cast<uint32_t>(chain_end - data_at);
            if (!extended.name.empty()) {
                name = extended.name;
            }
            member.data_offset = chain_end;
        } else {
            member.data_offset = data_at;
        }
        if (data_must_fit && !source.holds(at + 2 + header_size, skip)) {
            return -1;
        }
        member.length = 2 + header_size + skip;
    } else if (member.level == 2) {
        const size_t header_size = source.le16(at);
        if (header_size < 26 || !source.holds(at, header_size)) {
            return -1;
        }
        member.data_crc = source.le16(at + 21);
        if (read_extended(source, at + 26, source.le16(at + 24), at + header_size, extended) == 0) {
            return -1;
        }
        if (extended.has_crc && !header_crc_holds(source, at, at + header_size, extended.crc_at)) {
            return -1;
        }
        name = extended.name;
        if (data_must_fit && !source.holds(at + header_size, member.compressed)) {
            return -1;
        }
        member.data_offset = at + header_size;
        member.length = header_size + member.compressed;
    } else {
        return -1; // level 3 and beyond: not written by the DOS archivers
    }
    if (source.failed()) {
        return -1;
    }
    std::string directory = component_path(extended.directory);
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
    member.name = directory + component_path(name);
    return 1;
}

// A level 3 header: its sizes are four bytes, as are those of its
// extended headers; it starts with the word size 4 where the other levels
// keep their header size.
bool level3_header_holds(ByteSource& source, size_t at) {
    constexpr size_t fixed = 32; // up to the first extended header's size
    if (!source.holds(at, fixed) || source.le16(at) != 4 || source.byte(at + 20) != 3) {
        return false;
    }
    const size_t header_size = source.le32(at + 24);
    if (header_size < fixed || !source.holds(at, header_size)) {
        return false;
    }
    size_t offset = fixed;
    size_t size = source.le32(at + 28);
    size_t crc_at = 0;
    while (size != 0) {
        if (size < 5 || size > header_size - offset) {
            return false;
        }
        if (source.byte(at + offset) == 0x00) {
            if (size < 7 || crc_at != 0) {
                return false;
            }
            crc_at = at + offset + 1;
        }
        const size_t next = source.le32(at + offset + size - 4);
        offset += size;
        size = next;
    }
    return crc_at == 0 || header_crc_holds(source, at, at + header_size, crc_at);
}

// The lone end mark of an archive that holds nothing.
bool empty_archive(ByteSource& source) {
    return source.size() == 1 && source.byte(0) == 0;
}

} // namespace

size_t lzh_archive_start(ByteSource& source) {
    bool skip_one = false;
    for (size_t at = 0; at < lhasa_search_span && source.holds(at, lhasa_match_bytes); ++at) {
        if (lhasa_start_method(source, at + 2)) {
            if (!skip_one) {
                return at;
            }
            skip_one = false;
        }
        if (source.byte(at) == 'L' && source.slice(at, 12) == amiga_sfx_mark) {
            skip_one = true;
        }
    }
    return std::string::npos;
}

size_t lhasa_start(const std::string& head) {
    ByteSource source(head);
    return lzh_archive_start(source);
}

bool lzh_header_at(ByteSource& source, size_t at) {
    if (!source.holds(at, 22) || !method_like(source, at + 2)) {
        return false;
    }
    if (source.byte(at + 20) == 3) {
        return level3_header_holds(source, at);
    }
    LzhMember member;
    return read_member(source, at, member, /*data_must_fit=*/false) == 1;
}

bool lzh_header_at(const std::string& bytes) {
    ByteSource source(bytes);
    return lzh_header_at(source, 0);
}

bool is_lzh(ByteSource& source) {
    if (empty_archive(source)) {
        return true;
    }
    const size_t start = lzh_archive_start(source);
    return start != std::string::npos && lzh_header_at(source, start);
}

bool is_lzh(const std::string& bytes) {
    ByteSource source(bytes);
    return is_lzh(source);
}

int read_lzh_archive(ByteSource& source, LzhArchive& archive) {
    archive = LzhArchive{};
    if (empty_archive(source)) {
        archive.end_mark = true;
        return 0;
    }
    size_t at = lzh_archive_start(source);
    if (at == std::string::npos) {
        return -1;
    }
    archive.start = at;
    for (;;) {
        LzhMember member;
        const int got = read_member(source, at, member);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            archive.end = at;
            archive.end_mark = at < source.size();
            return 0;
        }
        archive.members.push_back(member);
        if (archive.members.size() > extract_member_cap) {
            archive.too_many = true;
            return -1;
        }
        at += member.length;
    }
}

int read_lzh_members(const std::string& bytes, std::vector<LzhMember>& members) {
    ByteSource source(bytes);
    LzhArchive archive;
    const int result = read_lzh_archive(source, archive);
    members = archive.members;
    return result;
}

bool lhasa_decodes(const std::string& method) {
    static const char* const decoded[] = {"-lz4-", "-lz5-", "-lzs-", "-lh0-", "-lh1-",
                                          "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhx-",
                                          "-pm0-", "-pm1-", "-pm2-"};
    for (const char* known : decoded) {
        if (method == known) {
            return true;
        }
    }
    return false;
}

int write_without(ByteSource& source, const LzhArchive& archive, const std::vector<bool>& drop,
                  const TakePiece& put) {
    const size_t first = archive.members.empty() ? archive.end : archive.members[0].offset;
    if (source.copy(0, first, put) != 0) {
        return -1;
    }
    for (size_t i = 0; i < archive.members.size(); ++i) {
        if (i < drop.size() && drop[i]) {
            continue;
        }
        const LzhMember& member = archive.members[i];
        if (source.copy(member.offset, member.length, put) != 0) {
            return -1;
        }
    }
    const char end_mark = '\0';
    if (put(&end_mark, 1) != 0) {
        return -1;
    }
    const size_t behind = archive.end_mark ? archive.end + 1 : source.size();
    return source.copy(behind, source.size() - behind, put);
}

int write_single_member(ByteSource& source, const LzhMember& member, const TakePiece& put) {
    const char end_mark = '\0';
    return source.copy(member.offset, member.length, put) == 0 ? put(&end_mark, 1) : -1;
}

} // namespace tools
