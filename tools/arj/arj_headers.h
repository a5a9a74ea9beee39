#pragma once
// The member headers of an ARJ archive, read without the archiver: the
// stored names exactly as they stand, in archive order (the order the
// archiver numbers them in), with what each header says of its member and
// where its bytes lie. Every header's CRC-32 is checked, as the archiver
// checks it: a stub in front may hold bytes that look like headers, and
// only a header whose CRC holds starts the archive. The file is read where
// the headers lie, never whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/byte_source.h"

namespace tools {

// The file types of ARJ headers.
enum ArjFileType : int {
    arj_binary = 0,
    arj_text = 1,
    arj_main_header = 2,
    arj_directory = 3,
    arj_label = 4,
    arj_chapter = 5,
    arj_unix_special = 6, // a link or a device; types 7 and up arj skips as unknown
};

struct ArjMember {
    std::string name;      // stored name, its own separators
    int file_type = 0;     // ArjFileType, or anything up to 255
    unsigned flags = 0;    // 0x01 garbled (password), 0x04 continued in the next volume
    int method = 0;        // 0 stored, 1-4 compressed
    uint32_t original = 0; // size once extracted
    uint32_t compressed = 0;
    uint32_t crc = 0;       // of the extracted data
    size_t offset = 0;      // where its header starts
    size_t data_offset = 0; // where its data starts, after its extended headers
};

constexpr unsigned arj_garbled = 0x01;
constexpr unsigned arj_volume = 0x04;

// How far into a file arj looks for the first header (Debian's build; the
// DOS one looked half a megabyte).
constexpr size_t arj_search_bytes = 16 * 1024 * 1024;

// Whether the member is a file the archiver writes out (not a directory,
// a volume label or a chapter mark).
inline bool arj_file_member(const ArjMember& member) {
    return member.file_type == arj_binary || member.file_type == arj_text;
}

// An archive as the header walk found it.
struct ArjArchive {
    size_t start = 0;      // the main header: where arj starts reading
    size_t main_end = 0;   // after the main header and its extended headers
    size_t end_marker = 0; // the end marker's offset, when the walk reached it
    std::vector<ArjMember> members;
    bool too_many = false; // stopped past extract_member_cap members
};

// The end marker's four bytes.
constexpr size_t arj_end_marker_bytes = 4;

// True when a basic header whose size is plausible and whose CRC-32 holds
// starts at `at`: where the archiver would start reading an archive.
bool arj_header_at(ByteSource& source, size_t at);
// The same in bytes held whole; `bytes` need hold only the header (at
// most 2,608 bytes from `at`).
bool arj_header_at(const std::string& bytes, size_t at);

// Walks the headers from the first that arj takes. Returns 0 when the
// archive was read to its end marker, -1 when it is no ARJ archive, is cut
// or damaged, or holds more members than an upload may extract (the
// members read so far are in `archive`): a walk holds every header it
// read, and an upload of tiny members would make it grow without end.
int read_arj_archive(ByteSource& source, ArjArchive& archive);

// The same on bytes held whole (a test's, a fuzzer's): the members alone.
int read_arj_members(const std::string& bytes, std::vector<ArjMember>& members);

} // namespace tools
