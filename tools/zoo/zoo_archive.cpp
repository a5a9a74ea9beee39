#include "tools/zoo/zoo_archive.h"

#include "tools/common/file_bytes.h"

namespace tools {

namespace {

constexpr uint32_t zoo_tag = 0xfdc4a7dcU;
constexpr size_t header_size = 34;
constexpr size_t entry_size = 56; // the fixed part of a directory entry

} // namespace

bool is_zoo(const std::string& bytes) {
    return zoo_header_at(bytes, bytes.size());
}

bool zoo_header_at(const std::string& bytes, uint64_t archive_size) {
    if (bytes.size() < header_size || le32(bytes, 20) != zoo_tag) {
        return false;
    }
    // The first directory entry's offset, stored twice (once negated).
    uint32_t start = le32(bytes, 24);
    uint32_t minus = le32(bytes, 28);
    return start + minus == 0 && start >= header_size && start <= archive_size;
}

int read_zoo_entries(const std::string& bytes, std::vector<ZooEntry>& entries) {
    entries.clear();
    if (!is_zoo(bytes)) {
        return -1;
    }
    size_t at = le32(bytes, 24);
    for (;;) {
        if (at + entry_size > bytes.size() || le32(bytes, at) != zoo_tag) {
            return -1;
        }
        const size_t next = le32(bytes, at + 6);
        if (next == 0) {
            return 0; // the closing entry
        }
        // Each entry lies after the one before: no loop, no way back.
        if (next <= at || next > bytes.size()) {
            return -1;
        }
        ZooEntry entry;
        entry.crc = le16(bytes, at + 18);
        entry.original = le32(bytes, at + 20);
        entry.deleted = bytes[at + 30] != '\0';
        entries.push_back(entry);
        at = next;
    }
}

} // namespace tools
