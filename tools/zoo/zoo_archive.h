#pragma once
// ZOO archives recognised by their signature: the tag at offset 20 of the
// archive header.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

bool is_zoo(const std::string& bytes);

// The same check of an archive header at the start of `bytes`, which may
// be only the first bytes of an archive of `archive_size` bytes.
bool zoo_header_at(const std::string& bytes, uint64_t archive_size);

// One directory entry of a ZOO archive, as the chain of entries gives it.
struct ZooEntry {
    bool deleted = false;
    uint32_t original = 0; // size once extracted
    unsigned crc = 0;      // CRC-16 of the extracted data
};

// Walks the directory entries from the archive header's first one to the
// closing entry. Returns 0, or -1 when the chain is damaged or cut (the
// entries read so far are in `entries`).
int read_zoo_entries(const std::string& bytes, std::vector<ZooEntry>& entries);

} // namespace tools
