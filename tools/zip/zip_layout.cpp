#include "tools/zip/zip_layout.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "tools/common/byte_source.h"
#include "tools/common/file_bytes.h"
#include "tools/zip/zip_end_record.h"

namespace tools {

namespace {

constexpr uint32_t local_signature = 0x04034b50;
constexpr uint32_t central_signature = 0x02014b50;
constexpr uint32_t descriptor_signature = 0x08074b50;
constexpr uint32_t zip64_end_signature = 0x06064b50;
constexpr uint32_t zip64_locator_signature = 0x07064b50;

constexpr size_t local_header_size = 30;
constexpr size_t central_header_size = 46;
constexpr size_t zip64_end_size = 56; // with no extensible data
constexpr size_t zip64_locator_size = 20;

constexpr uint16_t zip64_extra_id = 0x0001;
constexpr uint32_t marker32 = 0xFFFFFFFF;
constexpr uint16_t marker16 = 0xFFFF;

constexpr unsigned flag_descriptor = 1u << 3;
constexpr unsigned flag_masked_headers = 1u << 13;

// The sizes, offset and disk of an entry, the 32-bit (and 16-bit) fields
// with those their Zip64 field gives in place of a marker.
struct Values {
    uint64_t original = 0;
    uint64_t compressed = 0;
    uint64_t offset = 0;
    uint32_t disk = 0;
    bool zip64 = false; // a Zip64 field was there
};

// Reads the Zip64 extended information field of `extra`: each field whose
// header value is the marker is stored there, in this order (the offset
// and the disk only in the central directory). False when one that is
// needed is missing.
bool zip64_values(std::string_view extra, bool central, Values& values) {
    const bool want_original = values.original == marker32;
    const bool want_compressed = values.compressed == marker32;
    const bool want_offset = central && values.offset == marker32;
    const bool want_disk = central && values.disk == marker16;
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint16_t id = le16(extra, at);
        const size_t length = le16(extra, at + 2);
        if (at + 4 + length > extra.size()) {
            break;
        }
        if (id == zip64_extra_id) {
            values.zip64 = true;
            std::string_view field = extra.substr(at + 4, length);
            size_t next = 0;
            auto take64 = [&](uint64_t& value) {
                if (next + 8 > field.size()) {
                    return false;
                }
                value = le64(field, next);
                next += 8;
                return true;
            };
            if ((want_original && !take64(values.original)) ||
                (want_compressed && !take64(values.compressed)) ||
                (want_offset && !take64(values.offset))) {
                return false;
            }
            if (want_disk) {
                if (next + 4 > field.size()) {
                    return false;
                }
                values.disk = le32(field, next);
            }
            return true;
        }
        at += 4 + length;
    }
    return !(want_original || want_compressed || want_offset || want_disk);
}

class Walk {
  public:
    Walk(ByteSource& directory, ByteSource& locals, ZipLayout& layout)
        : file_(directory), locals_(locals), layout_(layout) {}

    // Records the first reason the layout cannot be relied on.
    void doubt(const std::string& why) {
        if (layout_.doubt.empty()) {
            layout_.doubt = why;
        }
    }

    // False when the read failed.
    bool run();

  private:
    // What the directory says of an entry, which its local record must
    // agree with.
    struct Listed {
        uint32_t crc = 0;
        Values values;
    };

    bool read_end(uint64_t& count, uint64_t& directory_size, uint64_t& directory_offset,
                  uint64_t& after_directory);
    bool read_directory(uint64_t count, uint64_t directory_size, uint64_t after_directory);
    bool read_record(size_t index, const Listed& listed);
    uint64_t descriptor_length(uint64_t at, uint32_t crc, const Values& values);
    void find_uncovered();

    // The bytes `count` at `at` of `source` in `out`; false when the file
    // holds fewer there or a read failed.
    static bool read(ByteSource& source, uint64_t at, size_t count, std::string& out) {
        out = source.slice(at, count);
        return !source.failed() && out.size() == count;
    }

    ByteSource& file_;
    // The local records are read through a reader of their own, so that
    // the directory's window stays while they are read.
    ByteSource& locals_;
    ZipLayout& layout_;
};

bool Walk::read_end(uint64_t& count, uint64_t& directory_size, uint64_t& directory_offset,
                    uint64_t& after_directory) {
    const ZipEnd end = find_zip_end(file_);
    if (end.unreadable || end.offset < 0) {
        return false;
    }
    if (end.ambiguous) {
        doubt("more than one end record that tools could take");
    }
    const auto at = static_cast<uint64_t>(end.offset);
    std::string record;
    if (!read(file_, at, zip_end_record_size, record)) {
        return false;
    }
    const unsigned disk = le16(record, 4);
    const unsigned directory_disk = le16(record, 6);
    const unsigned on_this_disk = le16(record, 8);
    count = le16(record, 10);
    directory_size = le32(record, 12);
    directory_offset = le32(record, 16);
    const uint64_t comment_end = at + zip_end_record_size + le16(record, 20);
    layout_.end = {at, std::min(comment_end, layout_.file_size)};
    after_directory = at;

    std::string locator;
    const bool zip64 = at >= zip64_locator_size &&
                       read(file_, at - zip64_locator_size, zip64_locator_size, locator) &&
                       le32(locator, 0) == zip64_locator_signature;
    if (!zip64) {
        if (disk != 0 || directory_disk != 0) {
            doubt("the archive spans disks");
        }
        if (on_this_disk != count) {
            doubt("the end record counts its entries twice, differently");
        }
        return true;
    }
    // The 64-bit end record stands right before its locator, and the
    // locator's offset, which counts as the directory's does, names it.
    const uint64_t locator_at = at - zip64_locator_size;
    const uint32_t record64_disk = le32(locator, 4);
    const uint64_t record64_offset = le64(locator, 8);
    const uint32_t disks = le32(locator, 16);
    std::string record64;
    if (locator_at < zip64_end_size ||
        !read(file_, locator_at - zip64_end_size, zip64_end_size, record64) ||
        le32(record64, 0) != zip64_end_signature || le64(record64, 4) != zip64_end_size - 12) {
        doubt("no 64-bit end record where its locator stands");
        return true;
    }
    const uint64_t record64_at = locator_at - zip64_end_size;
    layout_.zip64_end = {record64_at, at};
    after_directory = record64_at;
    if (record64_disk != 0 || disks > 1 || le32(record64, 16) != 0 || le32(record64, 20) != 0 ||
        (disk != 0 && disk != marker16) || (directory_disk != 0 && directory_disk != marker16)) {
        doubt("the archive spans disks");
    }
    const uint64_t on_this_disk64 = le64(record64, 24);
    const uint64_t count64 = le64(record64, 32);
    const uint64_t size64 = le64(record64, 40);
    const uint64_t offset64 = le64(record64, 48);
    // A field of the end record that is no marker must say what the
    // 64-bit record says: otherwise tools that read one or the other see
    // different directories.
    auto merge = [&](uint64_t& value, uint64_t marker, uint64_t value64) {
        if (value == marker) {
            value = value64;
        } else if (value != value64) {
            doubt("the 64-bit end record disagrees with the end record");
        }
    };
    uint64_t on_disk = on_this_disk;
    merge(on_disk, marker16, on_this_disk64);
    merge(count, marker16, count64);
    merge(directory_size, marker32, size64);
    merge(directory_offset, marker32, offset64);
    if (on_disk != count) {
        doubt("the end record counts its entries twice, differently");
    }
    if (record64_offset != offset64 + size64) {
        doubt("the 64-bit end record is not where its locator says");
    }
    return true;
}

bool Walk::read_directory(uint64_t count, uint64_t directory_size, uint64_t after_directory) {
    if (directory_size > after_directory) {
        doubt("the central directory would begin before the file");
        layout_.directory = {after_directory, after_directory};
        return true;
    }
    const uint64_t start = after_directory - directory_size;
    uint64_t at = start;
    while (at + 4 <= after_directory) {
        std::string header;
        if (!read(file_, at, 4, header)) {
            return false;
        }
        if (le32(header, 0) != central_signature) {
            break;
        }
        if (at + central_header_size > after_directory ||
            !read(file_, at, central_header_size, header)) {
            doubt("a central header runs into the end records");
            break;
        }
        const size_t name_length = le16(header, 28);
        const size_t extra_length = le16(header, 30);
        const size_t comment_length = le16(header, 32);
        const uint64_t size = central_header_size + name_length + extra_length + comment_length;
        if (at + size > after_directory) {
            doubt("a central header runs into the end records");
            break;
        }
        if (layout_.entries.size() >= zip_layout_entry_cap) {
            doubt("more than " + std::to_string(zip_layout_entry_cap) + " entries");
            break;
        }
        Listed listed;
        listed.crc = le32(header, 16);
        listed.values.compressed = le32(header, 20);
        listed.values.original = le32(header, 24);
        listed.values.disk = le16(header, 34);
        listed.values.offset = le32(header, 42);
        const unsigned flags = le16(header, 8);
        std::string extra;
        if (!read(file_, at + central_header_size + name_length, extra_length, extra)) {
            return false;
        }
        const size_t index = layout_.entries.size();
        if (!zip64_values(extra, true, listed.values)) {
            doubt("entry " + std::to_string(index + 1) + ": its 64-bit sizes are missing");
        }
        if (listed.values.disk != 0) {
            doubt("the archive spans disks");
        }
        if ((flags & flag_masked_headers) != 0) {
            doubt("entry " + std::to_string(index + 1) + ": its headers are masked");
        }
        layout_.entries.push_back(
            {.central = at, .central_size = static_cast<uint32_t>(size), .record = {}, .data = {}});
        if (!read_record(index, listed)) {
            return false;
        }
        at += size;
    }
    layout_.directory = {start, at};
    if (at != after_directory) {
        // Bytes the end record counts to the directory that hold no entry
        // stay uncovered: they are judged as they are.
        if (at > start + directory_size) {
            doubt("the central directory runs past its stated size");
        }
    }
    if (layout_.entries.size() != count) {
        doubt("the central directory holds " + std::to_string(layout_.entries.size()) +
              " entries, its end record says " + std::to_string(count));
    }
    return true;
}

uint64_t Walk::descriptor_length(uint64_t at, uint32_t crc, const Values& values) {
    // With or without its signature, sizes of 4 or (Zip64) 8 bytes: the
    // one whose values are the directory's. Zip64 entries try 8 first.
    struct Form {
        bool signature;
        bool wide;
    };
    const Form narrow_first[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    const Form wide_first[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Form& form : values.zip64 ? wide_first : narrow_first) {
        const size_t length = (form.signature ? 4 : 0) + 4 + (form.wide ? 16 : 8);
        std::string bytes;
        if (!read(locals_, at, length, bytes)) {
            continue;
        }
        size_t next = 0;
        if (form.signature) {
            if (le32(bytes, 0) != descriptor_signature) {
                continue;
            }
            next = 4;
        }
        const uint32_t stored_crc = le32(bytes, next);
        const uint64_t compressed = form.wide ? le64(bytes, next + 4) : le32(bytes, next + 4);
        const uint64_t original = form.wide ? le64(bytes, next + 12) : le32(bytes, next + 8);
        if (stored_crc == crc && compressed == values.compressed && original == values.original) {
            return length;
        }
    }
    return 0; // none: those bytes stay uncovered
}

bool Walk::read_record(size_t index, const Listed& listed) {
    const std::string entry = "entry " + std::to_string(index + 1);
    const uint64_t size = layout_.file_size;
    const uint64_t local = listed.values.offset + layout_.shift;
    std::string header;
    if (local < listed.values.offset || local > size || size - local < local_header_size ||
        !read(locals_, local, local_header_size, header) || le32(header, 0) != local_signature) {
        doubt(entry + ": no local header where the directory says");
        return true;
    }
    const unsigned flags = le16(header, 6);
    const uint32_t crc = le32(header, 14);
    Values values;
    values.compressed = le32(header, 18);
    values.original = le32(header, 22);
    const size_t name_length = le16(header, 26);
    const size_t extra_length = le16(header, 28);
    const uint64_t data = local + local_header_size + name_length + extra_length;
    std::string extra;
    if (data > size ||
        !read(locals_, local + local_header_size + name_length, extra_length, extra)) {
        doubt(entry + ": its local header runs past the end of the file");
        return true;
    }
    if (!zip64_values(extra, false, values)) {
        doubt(entry + ": its local 64-bit sizes are missing");
    }
    if ((flags & flag_masked_headers) != 0) {
        doubt(entry + ": its headers are masked");
    }
    // unzip takes the sizes of the local header, unless a descriptor
    // follows the data: then those of the directory. Where they are the
    // local header's they must be the directory's too, or one tool reads
    // a member another reads otherwise.
    uint64_t compressed = listed.values.compressed;
    if ((flags & flag_descriptor) == 0) {
        if (values.compressed != listed.values.compressed ||
            values.original != listed.values.original || crc != listed.crc) {
            doubt(entry + ": its local header and the central directory disagree");
        }
        compressed = values.compressed;
    }
    uint64_t end = data + compressed;
    if (end < data || end > size) {
        doubt(entry + ": its data run past the end of the file");
        end = size;
    }
    layout_.entries[index].data = {data, end};
    if ((flags & flag_descriptor) != 0) {
        Values listed_values = listed.values;
        listed_values.zip64 = listed_values.zip64 || values.zip64;
        end += descriptor_length(end, listed.crc, listed_values);
    }
    layout_.entries[index].record = {local, end};
    return true;
}

void Walk::find_uncovered() {
    // Empty ranges (an empty directory, no 64-bit records) hold nothing
    // and split nothing.
    std::vector<ByteRange> covered;
    covered.reserve(layout_.entries.size() + 3);
    auto cover = [&covered](const ByteRange& range) {
        if (range.end > range.begin) {
            covered.push_back(range);
        }
    };
    for (const ZipPlace& place : layout_.entries) {
        cover(place.record);
    }
    cover(layout_.directory);
    cover(layout_.zip64_end);
    cover(layout_.end);
    layout_.uncovered = uncovered_ranges(std::move(covered), layout_.file_size);
}

bool Walk::run() {
    uint64_t count = 0;
    uint64_t directory_size = 0;
    uint64_t directory_offset = 0;
    uint64_t after_directory = 0;
    if (!read_end(count, directory_size, directory_offset, after_directory)) {
        return false;
    }
    if (directory_offset > after_directory || directory_size > after_directory - directory_offset) {
        // The offsets would have to count bytes the file does not hold
        // (unzip: "missing bytes"); the directory is taken where its size
        // puts it, and every local record stands in doubt.
        doubt("the central directory is not where the end record says");
    } else {
        layout_.shift = after_directory - (directory_offset + directory_size);
    }
    layout_.entries.reserve(std::min<uint64_t>(count, zip_layout_entry_cap));
    if (!read_directory(count, directory_size, after_directory)) {
        return false;
    }
    find_uncovered();
    return true;
}

} // namespace

int read_zip_layout(ByteSource& directory, ByteSource& locals, ZipLayout& layout) {
    layout = ZipLayout{};
    layout.file_size = directory.size();
    Walk walk(directory, locals, layout);
    return walk.run() ? 0 : -1;
}

int read_zip_layout(const std::string& host_path, ZipLayout& layout) {
    ByteSource directory;
    ByteSource locals;
    if (directory.open(host_path) != 0 || locals.open(host_path) != 0) {
        return -1;
    }
    return read_zip_layout(directory, locals, layout);
}

ByteRange zip_stub(const ZipLayout& layout) {
    if (!layout.uncovered.empty() && layout.uncovered.front().begin == 0) {
        return layout.uncovered.front();
    }
    return {};
}

uint64_t uncovered_bytes(const ZipLayout& layout) {
    uint64_t total = 0;
    for (const ByteRange& range : layout.uncovered) {
        total += range.end - range.begin;
    }
    return total;
}

} // namespace tools
