#pragma once
// LZH archives read without an archiver: where lhasa finds the archive
// (behind a self-extractor's stub too), the members with their header
// levels 0, 1 and 2, and the writing of an archive without some of its
// members, every other byte copied unchanged. The file is read where the
// headers lie, never whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/byte_source.h"

namespace tools {

struct LzhMember {
    size_t offset = 0;       // where its header starts
    size_t data_offset = 0;  // where its data starts (after level 1's extended headers)
    size_t length = 0;       // header and data
    int level = 0;           // header level
    std::string method;      // "-lh5-", "-lhd-" (a directory), ...
    std::string name;        // directory and name, "/" between components
    uint32_t compressed = 0; // the member's data
    uint32_t original = 0;   // size once extracted
    unsigned data_crc = 0;   // CRC-16 of the extracted data
};

// An archive as the header walk found it.
struct LzhArchive {
    size_t start = 0;      // the first header: where lhasa starts reading
    size_t end = 0;        // after the last member
    bool end_mark = false; // a zero byte stands at `end` (otherwise the file ends there)
    std::vector<LzhMember> members;
    bool too_many = false; // stopped past extract_member_cap members
};

// lhasa opens an archive behind a self-extractor's stub the way the DOS
// archivers did: at the first place where a header's method stands two
// bytes in ("-lh?-", "-lz4-", "-lz5-", "-lzs-", "-pm?-" but "-pms-": the
// methods lhasa takes for a start, measured), a place that starts within
// the file's first lhasa_search_span bytes with 13 bytes of the file from
// it; after an Amiga self-extractor's mark ("LhASFX V1.2,"), at the second
// such place. It takes that one alone: a header that is not valid there is
// no archive, even when a valid one follows.
constexpr size_t lhasa_search_span = 65544;

// Where lhasa starts reading, or npos when it finds no method there.
size_t lzh_archive_start(ByteSource& source);
// The same for the first bytes of a file, `head` (lhasa_search_span + 13
// bytes, or the whole file when it is shorter).
size_t lhasa_start(const std::string& head);

// Whether a member header that lhasa reads starts at `at`: levels 0 to 2
// as the walk checks them, and level 3 (which lhasa reads too, though no
// DOS archiver writes it) by its sizes and its CRC-16 where one is stored.
// The member's data may run past the end of the file.
bool lzh_header_at(ByteSource& source, size_t at);
// The same for a header at the start of `bytes`, which may be only the
// start of the archive.
bool lzh_header_at(const std::string& bytes);

// Whether the file holds an LZH archive where lhasa looks: a valid header
// at its start, or the lone end mark of an empty archive.
bool is_lzh(ByteSource& source);
bool is_lzh(const std::string& bytes);

// Walks the members from where lhasa starts to the end mark (or the end
// of the file). Every header is checked as far as its level allows: the
// checksum of levels 0 and 1, the header CRC-16 where one is stored, the
// sizes of the header, of every extended header and of the data. Returns
// 0, or -1 when no LZH header starts the archive, one is damaged or cut,
// or the archive holds more members than an upload may extract (the
// members read so far are in `archive`).
int read_lzh_archive(ByteSource& source, LzhArchive& archive);

// The same on bytes held whole (a test's, a fuzzer's): the members alone.
int read_lzh_members(const std::string& bytes, std::vector<LzhMember>& members);

// Whether lhasa decodes the method: a member of any other method it lists
// but never writes out.
bool lhasa_decodes(const std::string& method);

// Hands `put` the archive without the members whose index `drop` marks:
// everything before the first member (a self-extractor's stub), the kept
// members byte for byte, the end mark, and whatever followed the end mark.
// Returns 0, or -1 when a read or `put` failed.
int write_without(ByteSource& source, const LzhArchive& archive, const std::vector<bool>& drop,
                  const TakePiece& put);

// Hands `put` an archive that holds only `member`. Returns 0 or -1.
int write_single_member(ByteSource& source, const LzhMember& member, const TakePiece& put);

} // namespace tools
