#include "tools/lzh/lzh_archive.h"

#include "tools/common/archive_crc.h"
#include "tools/common/file_bytes.h"

namespace tools {

namespace {

unsigned byte_at(const std::string& bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

bool method_like(const std::string& bytes, size_t at) {
    return bytes[at] == '-' && bytes[at + 4] == '-' &&
           (bytes.compare(at + 1, 2, "lh") == 0 || bytes.compare(at + 1, 2, "lz") == 0 ||
            bytes.compare(at + 1, 2, "pm") == 0);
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
size_t read_extended(const std::string& bytes, size_t at, size_t size, size_t limit,
                     Extended& extended) {
    while (size != 0) {
        if (size < 3 || at + size > limit) {
            return 0;
        }
        unsigned type = byte_at(bytes, at);
        std::string data = bytes.substr(at + 1, size - 3);
        if (type == 0x00) {
            if (size < 5 || extended.has_crc) {
                return 0;
            }
            extended.has_crc = true;
            extended.crc_at = at + 1;
        } else if (type == 0x01) {
            extended.name = data;
        } else if (type == 0x02) {
            extended.directory = data;
        }
        size_t next = le16(bytes, at + size - 2);
        at += size;
        size = next;
    }
    return at;
}

// The CRC-16 of the header bytes [from, to) with its own CRC field counted
// as zero, as the archiver computes it.
bool header_crc_holds(const std::string& bytes, size_t from, size_t to, size_t crc_at) {
    std::string header = bytes.substr(from, to - from);
    header[crc_at - from] = '\0';
    header[crc_at - from + 1] = '\0';
    return crc16_of(header) == le16(bytes, crc_at);
}

// A level 2 header's size is two bytes: one whose low byte is zero is a
// header all the same, not the end mark, when a level 2 header stands there.
bool level2_at(const std::string& bytes, size_t at) {
    return at + 26 <= bytes.size() && method_like(bytes, at + 2) && byte_at(bytes, at + 20) == 2 &&
           le16(bytes, at) >= 26;
}

// Parses one member at `at`. Returns 1 with `member` filled, 0 at the end
// mark or the end of the file, -1 when the header is not valid. With
// `data_must_fit` false the bytes may be only the start of the file: the
// header is checked, the member's data may run past what was read.
int read_member(const std::string& bytes, size_t at, LzhMember& member, bool data_must_fit = true) {
    if (at >= bytes.size() || (byte_at(bytes, at) == 0 && !level2_at(bytes, at))) {
        return 0;
    }
    if (at + 22 > bytes.size() || !method_like(bytes, at + 2)) {
        return -1;
    }
    member = LzhMember{};
    member.offset = at;
    member.method = bytes.substr(at + 2, 5);
    member.compressed = le32(bytes, at + 7);
    member.original = le32(bytes, at + 11);
    member.level = static_cast<int>(byte_at(bytes, at + 20));
    std::string name;
    Extended extended;
    if (member.level == 0 || member.level == 1) {
        size_t header_size = byte_at(bytes, at);
        if (header_size < 22 || at + 2 + header_size > bytes.size()) {
            return -1;
        }
        unsigned sum = 0;
        for (size_t i = 0; i < header_size; ++i) {
            sum += byte_at(bytes, at + 2 + i);
        }
        if ((sum & 0xff) != byte_at(bytes, at + 1)) {
            return -1;
        }
        size_t name_length = byte_at(bytes, at + 21);
        // Name, data CRC, and for level 1 the OS byte and the first size.
        size_t fixed_end = 22 + name_length + 2 + (member.level == 1 ? 3 : 0);
        if (fixed_end > 2 + header_size) {
            return -1;
        }
        name = bytes.substr(at + 22, name_length);
        member.data_crc = le16(bytes, at + 22 + name_length);
        uint32_t skip = member.compressed; // data, and level 1's extended headers
        size_t data_at = at + 2 + header_size;
        if (member.level == 1) {
            size_t first = le16(bytes, at + header_size);
            size_t chain_end = read_extended(bytes, data_at, first, bytes.size(), extended);
            if (chain_end == 0 || chain_end - data_at > skip) {
                return -1;
            }
            if (extended.has_crc && !header_crc_holds(bytes, at, chain_end, extended.crc_at)) {
                return -1;
            }
            member.compressed = skip - static_cast<uint32_t>(chain_end - data_at);
            if (!extended.name.empty()) {
                name = extended.name;
            }
        }
        if (data_must_fit && skip > bytes.size() - data_at) {
            return -1;
        }
        member.length = 2 + header_size + skip;
    } else if (member.level == 2) {
        size_t header_size = le16(bytes, at);
        if (header_size < 26 || at + header_size > bytes.size()) {
            return -1;
        }
        member.data_crc = le16(bytes, at + 21);
        if (read_extended(bytes, at + 26, le16(bytes, at + 24), at + header_size, extended) == 0) {
            return -1;
        }
        if (extended.has_crc && !header_crc_holds(bytes, at, at + header_size, extended.crc_at)) {
            return -1;
        }
        name = extended.name;
        if (data_must_fit && member.compressed > bytes.size() - at - header_size) {
            return -1;
        }
        member.length = header_size + member.compressed;
    } else {
        return -1; // level 3 and beyond: not written by the DOS archivers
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
bool level3_header_holds(const std::string& bytes) {
    constexpr size_t fixed = 32; // up to the first extended header's size
    if (bytes.size() < fixed || le16(bytes, 0) != 4 || byte_at(bytes, 20) != 3) {
        return false;
    }
    const size_t header_size = le32(bytes, 24);
    if (header_size < fixed || header_size > bytes.size()) {
        return false;
    }
    size_t at = fixed;
    size_t size = le32(bytes, 28);
    size_t crc_at = 0;
    while (size != 0) {
        if (size < 5 || size > header_size - at) {
            return false;
        }
        if (byte_at(bytes, at) == 0x00) {
            if (size < 7 || crc_at != 0) {
                return false;
            }
            crc_at = at + 1;
        }
        const size_t next = le32(bytes, at + size - 4);
        at += size;
        size = next;
    }
    return crc_at == 0 || header_crc_holds(bytes, 0, header_size, crc_at);
}

} // namespace

bool lzh_header_at(const std::string& bytes) {
    if (bytes.size() < 22 || !method_like(bytes, 2)) {
        return false;
    }
    if (byte_at(bytes, 20) == 3) {
        return level3_header_holds(bytes);
    }
    LzhMember member;
    return read_member(bytes, 0, member, /*data_must_fit=*/false) == 1;
}

size_t lhasa_start(const std::string& head) {
    for (size_t at = 0; at < lhasa_search_span && at + 7 <= head.size(); ++at) {
        if (method_like(head, at + 2)) {
            return at;
        }
    }
    return std::string::npos;
}

int read_lzh_members(const std::string& bytes, std::vector<LzhMember>& members) {
    members.clear();
    if (bytes.empty()) {
        return -1;
    }
    size_t at = 0;
    for (;;) {
        LzhMember member;
        int got = read_member(bytes, at, member);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            return 0;
        }
        members.push_back(member);
        at += member.length;
    }
}

bool is_lzh(const std::string& bytes) {
    if (bytes.size() == 1 && bytes[0] == '\0') {
        return true;
    }
    LzhMember member;
    return read_member(bytes, 0, member, /*data_must_fit=*/false) == 1;
}

std::string cut_members(const std::string& bytes, const std::vector<LzhMember>& members,
                        const std::vector<bool>& drop) {
    std::string out;
    if (!members.empty()) {
        out = bytes.substr(0, members[0].offset);
    }
    for (size_t i = 0; i < members.size(); ++i) {
        if (i < drop.size() && drop[i]) {
            continue;
        }
        out.append(bytes, members[i].offset, members[i].length);
    }
    out += '\0';
    return out;
}

std::string single_member(const std::string& bytes, const LzhMember& member) {
    std::string out = bytes.substr(member.offset, member.length);
    out += '\0';
    return out;
}

} // namespace tools
