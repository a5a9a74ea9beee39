#include "tools/zip/zip_delete.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "tools/common/byte_source.h"
#include "tools/common/file_bytes.h"
#include "tools/zip/zip_end_record.h"

namespace tools {

namespace {

constexpr size_t central_header_size = 46;
constexpr uint32_t marker32 = 0xFFFFFFFF;
constexpr uint16_t marker16 = 0xFFFF;

void set16(std::string& bytes, size_t at, uint64_t value) {
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

void set32(std::string& bytes, size_t at, uint64_t value) {
    set16(bytes, at, value & 0xffff);
    set16(bytes, at + 2, (value >> 16) & 0xffff);
}

void set64(std::string& bytes, size_t at, uint64_t value) {
    set32(bytes, at, value & 0xffffffff);
    set32(bytes, at + 4, value >> 32);
}

// Gives a field of the end record its new value, or, in an archive with
// the 64-bit records, leaves the marker that sends readers there where the
// field held it. The new values are never larger than the old ones.
void set_or_keep_marker32(std::string& bytes, size_t at, uint64_t value, bool zip64) {
    if (!zip64 || le32(bytes, at) != marker32) {
        set32(bytes, at, value);
    }
}

void set_or_keep_marker16(std::string& bytes, size_t at, uint64_t value, bool zip64) {
    if (!zip64 || le16(bytes, at) != marker16) {
        set16(bytes, at, value);
    }
}

// Puts `offset` into a central header: its own field, or the Zip64 field
// behind the sizes its marker stands for. False when the header holds the
// marker and no Zip64 field to carry it.
bool set_local_offset(std::string& header, uint64_t offset) {
    if (le32(header, 42) != marker32) {
        set32(header, 42, offset);
        return true;
    }
    const size_t name_length = le16(header, 28);
    const size_t extra_length = le16(header, 30);
    size_t at = central_header_size + name_length;
    const size_t extra_end = at + extra_length;
    while (at + 4 <= extra_end) {
        const size_t length = le16(header, at + 2);
        if (at + 4 + length > extra_end) {
            return false;
        }
        if (le16(header, at) == 0x0001) {
            size_t field = at + 4;
            field += le32(header, 24) == marker32 ? 8 : 0; // original size
            field += le32(header, 20) == marker32 ? 8 : 0; // compressed size
            if (field + 8 > at + 4 + length) {
                return false;
            }
            set64(header, field, offset);
            return true;
        }
        at += 4 + length;
    }
    return false;
}

int write_bytes(const TakePiece& put, const std::string& bytes, uint64_t& position) {
    if (put(bytes.data(), bytes.size()) != 0) {
        return -1;
    }
    position += bytes.size();
    return 0;
}

int copy_range(ByteSource& file, const ByteRange& range, const TakePiece& put, uint64_t& position) {
    if (file.copy(range.begin, range.end - range.begin, put) != 0) {
        return -1;
    }
    position += range.end - range.begin;
    return 0;
}

int read_range(ByteSource& file, const ByteRange& range, std::string& bytes) {
    bytes = file.slice(range.begin, range.end - range.begin);
    return !file.failed() && bytes.size() == range.end - range.begin ? 0 : -1;
}

} // namespace

int zip_entry_names(ByteSource& file, const ZipLayout& layout, std::vector<std::string>& names) {
    names.clear();
    for (const ZipPlace& place : layout.entries) {
        const size_t name_length = file.le16(place.central + 28);
        names.push_back(file.slice(place.central + central_header_size, name_length));
        if (file.failed() || names.back().size() != name_length) {
            return -1;
        }
    }
    return 0;
}

int write_zip_without(ByteSource& file, const ZipLayout& layout, const std::vector<bool>& drop,
                      const TakePiece& put) {
    if (drop.size() != layout.entries.size()) {
        return -1;
    }
    // The members that stay, in file order: each must stand on its own in
    // front of the directory, or copying it alone would change what
    // another entry reads.
    std::vector<size_t> kept;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        if (!drop[i]) {
            kept.push_back(i);
        }
    }
    std::sort(kept.begin(), kept.end(), [&](size_t a, size_t b) {
        return layout.entries[a].record.begin < layout.entries[b].record.begin;
    });
    uint64_t previous_end = 0;
    for (size_t i : kept) {
        const ByteRange& record = layout.entries[i].record;
        if (record.begin < previous_end || record.end > layout.directory.begin) {
            fprintf(stderr, "members overlap or stand behind the central directory\n");
            return -1;
        }
        previous_end = record.end;
    }

    // The stub (whatever stands in front of the first member or structure)
    // as it is; the stored offsets keep counting from where they did.
    const uint64_t front = zip_stub(layout).end;
    uint64_t position = 0;
    if (copy_range(file, {0, front}, put, position) != 0) {
        return -1;
    }
    std::vector<uint64_t> new_offset(layout.entries.size(), 0);
    for (size_t i : kept) {
        new_offset[i] = position - layout.shift;
        if (copy_range(file, layout.entries[i].record, put, position) != 0) {
            return -1;
        }
    }
    const uint64_t directory_at = position;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        if (drop[i]) {
            continue;
        }
        const ZipPlace& place = layout.entries[i];
        std::string header;
        if (read_range(file, {place.central, place.central + place.central_size}, header) != 0) {
            return -1;
        }
        if (!set_local_offset(header, new_offset[i])) {
            fprintf(stderr, "a central header has no room for its offset\n");
            return -1;
        }
        if (write_bytes(put, header, position) != 0) {
            return -1;
        }
    }
    const uint64_t directory_size = position - directory_at;
    const uint64_t count = kept.size();
    const uint64_t directory_offset = directory_at - layout.shift;

    const bool zip64 = layout.zip64_end.end > layout.zip64_end.begin;
    if (zip64) {
        std::string records;
        if (read_range(file, layout.zip64_end, records) != 0 || records.size() != 56 + 20) {
            return -1;
        }
        const uint64_t record_offset = position - layout.shift;
        set64(records, 24, count);
        set64(records, 32, count);
        set64(records, 40, directory_size);
        set64(records, 48, directory_offset);
        set64(records, 56 + 8, record_offset);
        if (write_bytes(put, records, position) != 0) {
            return -1;
        }
    }
    std::string end;
    if (read_range(file, layout.end, end) != 0 || end.size() < zip_end_record_size) {
        return -1;
    }
    set_or_keep_marker16(end, 8, count, zip64);
    set_or_keep_marker16(end, 10, count, zip64);
    set_or_keep_marker32(end, 12, directory_size, zip64);
    set_or_keep_marker32(end, 16, directory_offset, zip64);
    return write_bytes(put, end, position);
}

} // namespace tools
