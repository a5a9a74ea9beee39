#pragma once
// The member headers of an ARJ archive, read without the archiver: the
// stored names exactly as they stand, in archive order (the order the
// archiver numbers them in), with what each header says of its member.
// Every header's CRC-32 is checked, as the archiver checks it: a stub in
// front may hold bytes that look like headers, and only a header whose
// CRC holds starts the archive.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ArjMember {
    std::string name;      // stored name, its own separators
    int file_type = 0;     // 0 binary, 1 text, 3 directory, 4 label, 5 chapter
    unsigned flags = 0;    // 0x01 garbled (password), 0x04 continued in the next volume
    uint32_t original = 0; // size once extracted
    uint32_t compressed = 0;
    uint32_t crc = 0;  // of the extracted data
    size_t offset = 0; // where its header starts
};

constexpr unsigned arj_garbled = 0x01;
constexpr unsigned arj_volume = 0x04;

// Whether the member is a file the archiver writes out (not a directory,
// a volume label or a chapter mark).
inline bool arj_file_member(const ArjMember& member) {
    return member.file_type == 0 || member.file_type == 1;
}

// True when a basic header whose size is plausible and whose CRC-32 holds
// starts at `at`: where the archiver would start reading an archive.
// `bytes` need hold only the header (at most 2,608 bytes from `at`).
bool arj_header_at(const std::string& bytes, size_t at);

// Walks the headers. Returns 0 when the archive was read to its end
// marker, -1 when it is no ARJ archive or is cut or damaged (the members
// read so far are in `members`).
int read_arj_members(const std::string& bytes, std::vector<ArjMember>& members);

} // namespace tools
