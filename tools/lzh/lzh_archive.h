#pragma once
// LZH archives read without an archiver: the members with their header
// levels 0, 1 and 2, and the cutting of named members out of an archive,
// every other member's header and data copied unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct LzhMember {
    size_t offset = 0;       // where its header starts
    size_t length = 0;       // header and data
    int level = 0;           // header level
    std::string method;      // "-lh5-", "-lhd-" (a directory), ...
    std::string name;        // directory and name, "/" between components
    uint32_t compressed = 0; // the member's data
    uint32_t original = 0;   // size once extracted
    unsigned data_crc = 0;   // CRC-16 of the extracted data
};

// Walks the members from the first header to the end mark (or the end
// of the file). Every header is checked as far as its level allows: the
// checksum of levels 0 and 1, the header CRC-16 where one is stored, the
// sizes of the header, of every extended header and of the data. Returns
// 0, or -1 when no LZH header starts the archive or one is damaged or cut
// (the members read so far are in `members`).
int read_lzh_members(const std::string& bytes, std::vector<LzhMember>& members);

// True when the archive starts with a valid LZH member header (or is an
// empty archive holding only its end mark). `bytes` may be only the start
// of the file: the first member's data may run past them.
bool is_lzh(const std::string& bytes);

// True when a member header that lhasa reads starts `bytes`: levels 0 to
// 2 as read_lzh_members checks them, and level 3 (which lhasa reads too,
// though no DOS archiver writes it) by its sizes and its CRC-16 where one
// is stored. `bytes` may be only the start of the archive: the header is
// checked, the member's data may run past them.
bool lzh_header_at(const std::string& bytes);

// lhasa opens an archive behind a self-extractor's stub the way the DOS
// archivers did: at the first method text ("-lh5-", "-lz4-", "-pm0-"...)
// two bytes into a header that starts within the file's first
// lhasa_search_span bytes, and at that one alone (a header that is not
// valid there is no archive, even when a valid one follows).
constexpr size_t lhasa_search_span = 65544;

// Where lhasa starts reading the archive whose first bytes are `head`
// (lhasa_search_span + 22 bytes or the whole file, if shorter), or
// std::string::npos when it finds no method text.
size_t lhasa_start(const std::string& head);

// The archive without the members whose index `drop` marks: everything
// before the first member, the kept members byte for byte, the end mark.
std::string cut_members(const std::string& bytes, const std::vector<LzhMember>& members,
                        const std::vector<bool>& drop);

// An archive that holds only `member`.
std::string single_member(const std::string& bytes, const LzhMember& member);

} // namespace tools
