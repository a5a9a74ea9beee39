#include "tools/zoo/zoo_archive.h"

#include "tools/extract/extract_limit.h"

namespace tools {

namespace {

constexpr uint32_t zoo_tag = 0xfdc4a7dcU;
constexpr size_t header_size = 34;      // up to the version bytes
constexpr size_t long_header_size = 42; // with the type, the archive comment and version data
constexpr size_t type1_entry_size = 51; // the fixed part of a directory entry, to its short name
constexpr size_t entry_size = 56;       // and for type 2 the variable part's size, zone and CRC

} // namespace

namespace {

// The header at `at` of `source`, in an archive of `archive_size` bytes
// from there.
bool header_holds(ByteSource& source, size_t at, uint64_t archive_size) {
    if (!source.holds(at, header_size) || source.le32(at + 20) != zoo_tag) {
        return false;
    }
    // The first directory entry's offset, stored twice (once negated).
    const uint32_t start = source.le32(at + 24);
    const uint32_t minus = source.le32(at + 28);
    return start + minus == 0 && start >= header_size && start <= archive_size;
}

} // namespace

bool zoo_header_at(ByteSource& source, size_t at) {
    return at <= source.size() && header_holds(source, at, source.size() - at);
}

bool zoo_header_at(const std::string& bytes, uint64_t archive_size) {
    ByteSource source(bytes);
    return header_holds(source, 0, archive_size);
}

bool is_zoo(const std::string& bytes) {
    return zoo_header_at(bytes, bytes.size());
}

int read_zoo_archive(ByteSource& source, ZooArchive& archive) {
    archive = ZooArchive{};
    if (!zoo_header_at(source, 0)) {
        return -1;
    }
    size_t at = source.le32(24);
    archive.header_length = at < long_header_size ? at : long_header_size;
    for (;;) {
        if (!source.holds(at, entry_size) || source.le32(at) != zoo_tag || source.failed()) {
            return -1;
        }
        const size_t next = source.le32(at + 6);
        if (next == 0) {
            archive.closing = at;
            return 0;
        }
        // Each entry lies after the one before: no loop, no way back.
        if (next <= at || next > source.size()) {
            return -1;
        }
        ZooEntry entry;
        entry.offset = at;
        entry.type = static_cast<int>(source.byte(at + 4));
        entry.method = static_cast<int>(source.byte(at + 5));
        entry.data_offset = source.le32(at + 10);
        entry.crc = source.le16(at + 18);
        entry.original = source.le32(at + 20);
        entry.compressed = source.le32(at + 24);
        entry.deleted = source.byte(at + 30) != 0;
        entry.length = entry.type == 2 ? entry_size + source.le16(at + 51) : type1_entry_size;
        if (!source.holds(at, entry.length) || !source.holds(entry.data_offset, entry.compressed)) {
            return -1;
        }
        archive.entries.push_back(entry);
        if (archive.entries.size() > extract_member_cap) {
            archive.too_many = true;
            return -1;
        }
        at = next;
    }
}

int read_zoo_entries(const std::string& bytes, std::vector<ZooEntry>& entries) {
    ByteSource source(bytes);
    ZooArchive archive;
    const int result = read_zoo_archive(source, archive);
    entries = archive.entries;
    return result;
}

} // namespace tools
