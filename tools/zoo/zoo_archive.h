#pragma once
// ZOO archives recognised by their signature (the tag at offset 20 of the
// archive header) and read without the archiver: the chain of directory
// entries from the header's first-entry pointer, with where each entry's
// data lies. The file is read where the entries lie, never whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/byte_source.h"

namespace tools {

// Whether a ZOO archive header starts at `at`: the tag at its offset 20,
// the first entry's offset stored twice (once negated) and inside the file.
bool zoo_header_at(ByteSource& source, size_t at);
bool is_zoo(const std::string& bytes);

// The same check of an archive header at the start of `bytes`, which may
// be only the first bytes of an archive of `archive_size` bytes.
bool zoo_header_at(const std::string& bytes, uint64_t archive_size);

// One directory entry of a ZOO archive, as the chain of entries gives it.
struct ZooEntry {
    size_t offset = 0;       // where the entry starts
    size_t length = 0;       // the entry itself: its fixed part and, for type 2, its variable part
    int type = 0;            // 1 (ZOO 1.x) or 2 (with long name and directory)
    int method = 0;          // 0 stored, 1 LZW, 2 LZH
    bool deleted = false;    // marked deleted: unar lists and extracts it all the same
    size_t data_offset = 0;  // where its data lies (any place in the file)
    uint32_t compressed = 0; // the data's size
    uint32_t original = 0;   // size once extracted
    unsigned crc = 0;        // CRC-16 of the extracted data
};

// An archive as the entry walk found it.
struct ZooArchive {
    size_t header_length = 0; // the archive header's own bytes
    size_t closing = 0;       // the closing entry's offset, when the walk reached it
    std::vector<ZooEntry> entries;
    bool too_many = false; // stopped past extract_member_cap entries
};

// The closing entry's bytes.
constexpr size_t zoo_closing_entry_bytes = 56;

// Walks the directory entries from the archive header's first one to the
// closing entry; each entry's data must lie inside the file. Returns 0, or
// -1 when the chain is damaged or cut, or holds more entries than an
// upload may extract (the entries read so far are in `archive`).
int read_zoo_archive(ByteSource& source, ZooArchive& archive);

// The same on bytes held whole (a test's, a fuzzer's): the entries alone.
int read_zoo_entries(const std::string& bytes, std::vector<ZooEntry>& entries);

// Whether unar decodes the method (stored, LZW, LZH): a member of any
// other method it lists but never writes out.
inline bool unar_decodes_zoo(int method) {
    return method >= 0 && method <= 2;
}

} // namespace tools
