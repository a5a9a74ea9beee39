/*
 * Walks an ARJ archive held in memory from header to header and collects the name and type of each
 * member. A byte search finds the first header, which describes the archive and is not listed.
 * Every later header adds a member, and its compressed size tells how far to jump to the next.
 * Each offset is checked against the end of the bytes before anything is read there.
 */
#include "tools/arj_headers.h"

#include "tools/file_bytes.h"

namespace tools {

namespace {

constexpr size_t max_basic_header = 2600;

} // namespace

int read_arj_members(const std::string& bytes, std::vector<ArjMember>& members) {
    members.clear();
    // An ARJ archive may follow a self-extractor; the first header is found
    // by its id and a plausible size.
    size_t at = 0;
    for (;; ++at) {
        if (at + 4 > bytes.size()) {
            return -1;
        }
        // The size must not be 0 here, so an end marker cannot pass for the first header.
        if (static_cast<unsigned char>(bytes[at]) == 0x60 &&
            static_cast<unsigned char>(bytes[at + 1]) == 0xea && le16(bytes, at + 2) != 0 &&
            le16(bytes, at + 2) <= max_basic_header) {
            break;
        }
    }
    bool main_header = true;
    for (;;) {
        if (at + 4 > bytes.size() || static_cast<unsigned char>(bytes[at]) != 0x60 ||
            static_cast<unsigned char>(bytes[at + 1]) != 0xea) {
            return -1;
        }
        size_t size = le16(bytes, at + 2);
        if (size == 0) {
            return 0; // end of archive
        }
        if (size > max_basic_header || at + 4 + size + 4 > bytes.size()) {
            return -1;
        }
        size_t basic = at + 4;
        size_t first_size = static_cast<unsigned char>(bytes[basic]);
        // At least 30 bytes keeps the type at offset 6 and the compressed size at offset 12 inside
        // the header.
        if (first_size < 30 || first_size > size) {
            return -1;
        }
        int file_type = static_cast<unsigned char>(bytes[basic + 6]);
        uint32_t compressed = le32(bytes, basic + 12);
        size_t name_end = bytes.find('\0', basic + first_size);
        if (name_end == std::string::npos || name_end >= basic + size) {
            return -1;
        }
        std::string name = bytes.substr(basic + first_size, name_end - basic - first_size);
        at = basic + size + 4; // the header's CRC
        for (;;) {
            if (at + 2 > bytes.size()) {
                return -1;
            }
            size_t extended = le16(bytes, at);
            at += 2;
            if (extended == 0) {
                break;
            }
            // Skips the extended header and its 4-byte CRC. A jump past the end is caught by the
            // check at the top of the loop.
            at += extended + 4;
        }
        if (!main_header) {
            members.push_back(ArjMember{name, file_type});
            // `at` is at most bytes.size() here, so the subtraction cannot wrap. The member is
            // already listed, even when its data is cut short.
            if (compressed > bytes.size() - at) {
                return -1;
            }
            at += compressed;
        }
        main_header = false;
    }
}

} // namespace tools
