#include "tools/arj/arj_headers.h"

#include "tools/common/archive_crc.h"
#include "tools/common/file_bytes.h"

namespace tools {

namespace {

constexpr size_t max_basic_header = 2600;
constexpr size_t min_first_header = 30;
constexpr int main_header_type = 2;

unsigned byte_at(const std::string& bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

bool id_at(const std::string& bytes, size_t at) {
    return at + 4 <= bytes.size() && byte_at(bytes, at) == 0x60 && byte_at(bytes, at + 1) == 0xea;
}

// A basic header at `at` whose size is plausible and whose CRC holds.
bool sound_header_at(const std::string& bytes, size_t at) {
    if (!id_at(bytes, at)) {
        return false;
    }
    size_t size = le16(bytes, at + 2);
    if (size < min_first_header || size > max_basic_header || at + 4 + size + 4 > bytes.size()) {
        return false;
    }
    return crc32_of(bytes, at + 4, size) == le32(bytes, at + 4 + size);
}

// The extended headers after a basic header, each with its own CRC.
// Returns the offset after the chain, or 0 when it is cut or damaged.
size_t skip_extended(const std::string& bytes, size_t at) {
    for (;;) {
        if (at + 2 > bytes.size()) {
            return 0;
        }
        size_t extended = le16(bytes, at);
        at += 2;
        if (extended == 0) {
            return at;
        }
        if (extended > bytes.size() - at || bytes.size() - at - extended < 4 ||
            crc32_of(bytes, at, extended) != le32(bytes, at + extended)) {
            return 0;
        }
        at += extended + 4;
    }
}

} // namespace

bool arj_header_at(const std::string& bytes, size_t at) {
    return sound_header_at(bytes, at);
}

int read_arj_members(const std::string& bytes, std::vector<ArjMember>& members) {
    members.clear();
    // An ARJ archive may follow a self-extractor: the archive starts at
    // the first header whose CRC holds, as the archiver finds it.
    size_t at = 0;
    while (at + 4 <= bytes.size() && !sound_header_at(bytes, at)) {
        ++at;
    }
    bool main_header = true;
    for (;;) {
        if (!id_at(bytes, at)) {
            return -1;
        }
        size_t size = le16(bytes, at + 2);
        if (size == 0) {
            return main_header ? -1 : 0; // end of archive
        }
        if (size > max_basic_header || at + 4 + size + 4 > bytes.size()) {
            return -1;
        }
        size_t basic = at + 4;
        if (crc32_of(bytes, basic, size) != le32(bytes, basic + size)) {
            return -1;
        }
        size_t first_size = byte_at(bytes, basic);
        if (first_size < min_first_header || first_size > size) {
            return -1;
        }
        ArjMember member;
        member.offset = at;
        member.flags = byte_at(bytes, basic + 4);
        member.file_type = static_cast<int>(byte_at(bytes, basic + 6));
        member.compressed = le32(bytes, basic + 12);
        member.original = le32(bytes, basic + 16);
        member.crc = le32(bytes, basic + 20);
        size_t name_end = bytes.find('\0', basic + first_size);
        if (name_end == std::string::npos || name_end >= basic + size) {
            return -1;
        }
        member.name = bytes.substr(basic + first_size, name_end - basic - first_size);
        at = skip_extended(bytes, basic + size + 4);
        if (at == 0) {
            return -1;
        }
        if (main_header) {
            if (member.file_type != main_header_type) {
                return -1;
            }
            main_header = false;
            continue;
        }
        if (member.compressed > bytes.size() - at) {
            return -1;
        }
        at += member.compressed;
        members.push_back(member);
    }
}

} // namespace tools
