#pragma once
// ARC archives recognised by their content and read without the archiver:
// the stored member names, for deleting exactly the members a list names.
// The file is read where the headers lie, never whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/byte_source.h"

namespace tools {

// True when the file starts with an ARC member header (or its end mark).
bool is_arc(const std::string& bytes);
// The same at `at` of a file: a member header, or the end mark of an
// empty archive that ends the file.
bool arc_header_at(ByteSource& source, size_t at);

// What a member header at the start of `bytes` says, `bytes_left` the
// bytes from there to the end of the file (`bytes` may be only the first
// of them): a member with a method the readers know, a printable name up
// to its NUL within the name field and data that fit in the file, with the
// length of header and data; the end mark; or no header at all.
struct ArcHeader {
    enum class What { none, end, member } what = What::none;
    uint64_t length = 0; // header and data of a member
};
ArcHeader read_arc_header(const std::string& bytes, uint64_t bytes_left);

// True when `bytes` start as any header does, before its fields are read:
// the mark and the end or a method the readers know. arc goes on to read
// whatever follows the mark.
bool arc_mark_at(const std::string& bytes);

// True when the file at `path` holds an ARC archive with members: neither
// the nested search nor ClamAV looks into one, so what it holds is never
// scanned, and an extraction that brings one out cannot be certified.
bool holds_arc_archive(const std::string& path);

struct ArcMember {
    std::string name;
    unsigned crc = 0; // CRC-16 of the extracted data
    uint32_t original = 0;
    uint32_t compressed = 0;
};

// The members with what their headers say of them, in archive order.
// Returns 0, or -1 when damaged or cut, or past extract_member_cap members
// (the members read so far are in `members`).
int read_arc_members(ByteSource& source, std::vector<ArcMember>& members);
int read_arc_members(const std::string& bytes, std::vector<ArcMember>& members);

// The stored names in archive order. Returns 0, or -1 when damaged or cut
// (the names read so far are in `names`).
int read_arc_names(const std::string& bytes, std::vector<std::string>& names);

} // namespace tools
