/*
 * Recognises ARC data by its leading bytes and walks an archive's headers to collect what they say
 * of each member. The walk asks read_arc_header about a short slice at each offset, then takes the
 * fields from the source and steps over header and data to the next mark. It succeeds only on
 * reaching an end mark. The overloads taking bytes held whole wrap them in a ByteSource, so both
 * forms share one walk.
 */
#include "tools/arc/arc_archive.h"

#include "tools/common/file_bytes.h"
#include "tools/extract/extract_limit.h"

namespace tools {

namespace {

constexpr unsigned char arc_mark = 0x1a;
constexpr size_t name_field = 13;
// Comes to 25 bytes, and new_header to 29; the last 2 are the CRC, at offset 23.
constexpr size_t old_header = 2 + name_field + 4 + 2 + 2 + 2; // method 1: no original size
constexpr size_t new_header = old_header + 4;

bool plausible_method(unsigned method) {
    return (method >= 1 && method <= 11) || (method >= 20 && method <= 30);
}

// The name field: printable bytes up to its NUL.
bool name_field_holds(const std::string& bytes) {
    size_t end = bytes.find('\0', 2);
    // The NUL must lie at index 3 to 14, so a name has 1 to 12 bytes; bytes from 0x80 up pass as
    // printable.
    if (end == std::string::npos || end == 2 || end >= 2 + name_field) {
        return false;
    }
    for (size_t i = 2; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

} // namespace

bool is_arc(const std::string& bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != arc_mark) {
        return false;
    }
    unsigned method = static_cast<unsigned char>(bytes[1]);
    if (method == 0) {
        return bytes.size() == 2; // an empty archive
    }
    return plausible_method(method) && bytes.size() >= new_header && name_field_holds(bytes);
}

bool arc_header_at(ByteSource& source, size_t at) {
    if (!source.holds(at, 2)) {
        return false;
    }
    if (source.byte(at) == arc_mark && source.byte(at + 1) == 0) {
        // Decided here because is_arc takes an end mark only when nothing follows it.
        return source.size() == at + 2; // an empty archive
    }
    return is_arc(source.slice(at, new_header));
}

bool arc_mark_at(const std::string& bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != arc_mark) {
        return false;
    }
    unsigned method = static_cast<unsigned char>(bytes[1]);
    return method == 0 || plausible_method(method);
}

ArcHeader read_arc_header(const std::string& bytes, uint64_t bytes_left) {
    ArcHeader header;
    if (!arc_mark_at(bytes)) {
        return header;
    }
    unsigned method = static_cast<unsigned char>(bytes[1]);
    if (method == 0) {
        header.what = ArcHeader::What::end;
        return header;
    }
    size_t length = method == 1 ? old_header : new_header;
    if (bytes.size() < length || bytes_left < length || !name_field_holds(bytes)) {
        return header;
    }
    uint64_t compressed = le32(bytes, 2 + name_field);
    // The check above keeps this subtraction from wrapping. With 129 bytes left and a 29-byte
    // header, 100 bytes of data fit and 101 do not.
    if (compressed > bytes_left - length) {
        return header;
    }
    header.what = ArcHeader::What::member;
    header.length = length + compressed;
    return header;
}

bool holds_arc_archive(const std::string& path) {
    ByteSource source;
    // Two bytes could only be an empty archive, which holds no members.
    return source.open(path) == 0 && source.size() > 2 && arc_header_at(source, 0);
}

int read_arc_members(ByteSource& source, std::vector<ArcMember>& members) {
    members.clear();
    size_t at = 0;
    for (;;) {
        // Each accepted member fits in the file, so `at` never passes its size. At exactly the
        // size no mark is left, and the walk fails.
        const ArcHeader header = read_arc_header(source.slice(at, new_header), source.size() - at);
        if (header.what == ArcHeader::What::end) {
            return 0;
        }
        if (header.what != ArcHeader::What::member || source.failed()) {
            return -1;
        }
        ArcMember member;
        const std::string field = source.slice(at + 2, name_field);
        member.name = field.substr(0, field.find('\0'));
        member.compressed = source.le32(at + 2 + name_field);
        member.crc = source.le16(at + 2 + name_field + 8);
        // Method 1 stores no original size: its data starts at offset 25, where the others keep
        // that field.
        member.original =
            source.byte(at + 1) == 1 ? member.compressed : source.le32(at + old_header);
        members.push_back(member);
        // Tested after the push, so on this failure `members` holds one more than the cap.
        if (members.size() > extract_member_cap) {
            return -1;
        }
        at += header.length;
    }
}

int read_arc_members(const std::string& bytes, std::vector<ArcMember>& members) {
    ByteSource source(bytes);
    return read_arc_members(source, members);
}

int read_arc_names(const std::string& bytes, std::vector<std::string>& names) {
    names.clear();
    std::vector<ArcMember> members;
    const int result = read_arc_members(bytes, members);
    // Runs after a failed walk too, so the caller still gets the names read before the damage.
    for (const ArcMember& member : members) {
        names.push_back(member.name);
    }
    return result;
}

} // namespace tools
