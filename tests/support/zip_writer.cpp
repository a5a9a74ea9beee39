/*
 * Writes ZIP archives field by field, so that tests can have shapes an ordinary packer would not
 * produce. One loop over the members appends local headers and data to the output and collects the
 * matching directory entries in a second string; the directory, the optional 64-bit records and
 * the end record then follow in that order. Offsets are taken from the output's length at the
 * moment a record starts, so the order of the appends matters. The small helpers prepare members
 * and shapes, and zip_behind_comment joins two finished archives into one.
 */
#include "tests/support/zip_writer.h"

#include <cstdint>

#include "tests/support/archive_bytes.h"

namespace kro_test {

namespace {

constexpr unsigned dos_time = (1 << 11) | (0 << 5); // 01:00:00
// The year since 1980 sits from bit 9 up, the month from bit 5 and the day below: 46, 12 and 21. A
// fixed stamp makes equal input give equal bytes.
constexpr unsigned dos_date = ((2026 - 1980) << 9) | (12 << 5) | 21;

} // namespace

std::string zip_archive(const std::vector<ZipMember>& members, const ZipShape& shape) {
    // Offsets count from the archive's start unless they count the stub.
    const uint32_t base = shape.offsets_count_stub ? static_cast<uint32_t>(shape.stub.size()) : 0;
    std::string out;
    std::string central;
    uint32_t listed = 0;
    for (const ZipMember& member : members) {
        // With a 100-byte stub the first member's offset is 100 when the stub is counted and 0
        // when it is not.
        const uint32_t offset = base + static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32_of(member.data);
        const bool descriptor = member.descriptor != ZipDescriptor::none;
        // Bit 0 merely declares the member encrypted; its data is written as given. Bit 3 says
        // that CRC and sizes follow the data.
        const unsigned flags = (member.encrypted ? 1u : 0u) | (descriptor ? 8u : 0u);
        const auto size = static_cast<uint32_t>(member.data.size());
        const uint32_t declared =
            member.declared_size >= 0 ? static_cast<uint32_t>(member.declared_size) : size;
        put32(out, 0x04034b50);
        put16(out, 10);
        put16(out, flags);
        put16(out, 0);
        put16(out, dos_time);
        put16(out, dos_date);
        // With a descriptor the local header holds zeros and the real values come after the data.
        // The directory entry carries them in either case.
        put32(out, descriptor ? 0 : crc);
        put32(out, descriptor ? 0 : size);
        put32(out, descriptor ? 0 : declared);
        put16(out, static_cast<unsigned>(member.name.size()));
        put16(out, static_cast<unsigned>(member.extra.size()));
        out += member.name;
        out += member.extra;
        out += member.data;
        if (descriptor) {
            if (member.descriptor == ZipDescriptor::signed_) {
                put32(out, 0x08074b50);
            }
            put32(out, crc);
            put32(out, size);
            put32(out, declared);
        }
        // An unlisted member keeps its local header and data in the archive, but neither the
        // directory nor the count mentions it.
        if (!member.listed) {
            continue;
        }
        ++listed;
        put32(central, 0x02014b50);
        // The high byte 3 stands for Unix and tells readers to look for the file mode in the upper
        // half of the external attributes.
        put16(central, member.mode != 0 ? (3u << 8) | 30u : 20u); // made on Unix
        put16(central, 10);
        put16(central, flags);
        put16(central, 0);
        put16(central, dos_time);
        put16(central, dos_date);
        put32(central, crc);
        put32(central, size);
        put32(central, declared);
        put16(central, static_cast<unsigned>(member.name.size()));
        // The directory entry has no extra field: member.extra goes into the local header alone.
        put16(central, 0);
        put16(central, static_cast<unsigned>(member.comment.size()));
        put16(central, 0);
        put16(central, 0);
        // A directory of mode 040755 gives 0x41ED0010: the mode in the upper 16 bits, the DOS
        // directory bit in the lower.
        put32(central, static_cast<uint32_t>(member.mode) << 16 |
                           ((member.mode & 0170000) == 040000 ? 0x10u : 0u));
        put32(central, offset);
        central += member.name;
        central += member.comment;
    }
    // Taken before the directory is appended, while the output still ends where the directory will
    // begin.
    const uint32_t central_offset = base + static_cast<uint32_t>(out.size());
    out += central;
    const bool many = listed > 0xFFFF;
    if (many || shape.zip64_end) {
        // Past 65535 members the counts need the 64-bit end records.
        const uint32_t zip64_end = base + static_cast<uint32_t>(out.size());
        put32(out, 0x06064b50);
        // The record's size without its first 12 bytes, so 56 - 12 = 44. The 64-bit fields are
        // written as two halves, low one first, with the high half 0.
        put32(out, 44);
        put32(out, 0);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put32(out, listed);
        put32(out, 0);
        put32(out, listed);
        put32(out, 0);
        put32(out, static_cast<uint32_t>(central.size()));
        put32(out, 0);
        put32(out, central_offset);
        put32(out, 0);
        put32(out, 0x07064b50);
        put32(out, 0);
        put32(out, zip64_end);
        put32(out, 0);
        put32(out, 1);
    }
    // 0xFFFF sends readers to the 64-bit record for the real count. When that record was merely
    // asked for, both places hold the true number.
    const unsigned count = many ? 0xFFFF : listed;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, static_cast<unsigned>(shape.comment.size()));
    // The trailing bytes are not part of the comment length above, so they lie beyond the
    // archive's declared end.
    return shape.stub + out + shape.comment + shape.trailing;
}

ZipShape zip_stub_shape(const std::string& stub, bool offsets_count_stub) {
    ZipShape shape;
    shape.stub = stub;
    shape.offsets_count_stub = offsets_count_stub;
    return shape;
}

ZipMember with_descriptor(ZipMember member, ZipDescriptor descriptor) {
    member.descriptor = descriptor;
    return member;
}

ZipShape zip_trailing_shape(const std::string& trailing) {
    ZipShape shape;
    shape.trailing = trailing;
    return shape;
}

// Makes `shown` the archive comment of `hidden`, so the result contains two end records. Both
// archives have to end in an end record without a comment of its own, as the fixed positions below
// count from the end.
std::string zip_behind_comment(const std::string& hidden, const std::string& shown,
                               bool shown_directory_outside) {
    std::string tail = shown;
    if (shown_directory_outside && tail.size() >= 22) {
        std::string offset;
        put32(offset, 0xFFFFFF00u);
        // In a 22-byte end record the directory offset takes bytes 16 to 19, which start 6 before
        // the end. The value put there points far outside the file.
        tail.replace(tail.size() - 6, 4, offset);
    }
    if (!shown_directory_outside) {
        tail += '\0'; // shown's record then no longer reaches the end
    }
    // The last two bytes of `hidden` are its comment length. They are replaced by the tail's: a
    // `shown` of 150 bytes plus the added NUL gives 151.
    std::string out = hidden.substr(0, hidden.size() - 2);
    put16(out, static_cast<unsigned>(tail.size()));
    return out + tail;
}

} // namespace kro_test
