#pragma once
// Small writers of the tests' own for LZH and ZOO archives with stored
// members: Debian has no tool that makes them, and the tests need names
// no archiver would write (../../x, ..\..\x, /abs/x).

#include <cstddef>
#include <string>
#include <vector>

namespace tool_test {

struct StoredMember {
    std::string name; // as stored, separators included ("/" or "\")
    std::string data;
    // "-lh0-" stored; "-lh5-" compressed (in a ZOO archive: its method 2);
    // "-lh2-" (LZH only) compressed the old adaptive way; "-lhd-" (LZH
    // only) a directory or a link.
    std::string method = "-lh0-";
    // LZH level 2 only: the header made exactly this long (0: as short as it
    // goes, and never of a size whose low byte is zero, as DOS archivers
    // write them).
    size_t level2_header_size = 0;
    // ZOO only: the method number stored (-1: as `method` says), and the
    // entry marked deleted.
    int zoo_method = -1;
    bool deleted = false;
};

// The data as an -lh5- stream: each byte a block of its own whose code
// trees hold that one symbol. Large, but every LZH decoder reads it, so the
// tests get compressed members without an encoder.
std::string lh5_stream(const std::string& data);

// The data as an -lh2- stream: literals only, each coded by the adaptive
// Huffman tree as it stands after the bytes before it. lhasa does not
// extract this method; unar does.
std::string lh2_stream(const std::string& data);

// CRC-16 with polynomial 0xA001, as LZH and ZOO store it.
unsigned crc16(const std::string& data);

// An LZH archive of stored (-lh0-) members with headers of `level` (0, 1
// or 2). Directories go into the name (level 0) or the directory extended
// header (levels 1 and 2).
std::string lzh_archive(const std::vector<StoredMember>& members, int level);

// A ZOO archive of stored or compressed members (type 2 directory entries, the whole
// name in the long-name and directory fields), `between` standing between the archive
// header and the first entry.
std::string zoo_archive(const std::vector<StoredMember>& members, const std::string& between = "");

// The blocks of an ARJ archive (as arj writes it): the main header first,
// then one per member (header, extended headers, data), the end mark left
// out. Offsets into `archive`.
struct ArjBlock {
    size_t offset = 0;
    size_t length = 0;
};
std::vector<ArjBlock> arj_blocks(const std::string& archive);

// A stub for the front of `archive`, as a self-extractor would put there:
// "MZ", then a false main header with a bad CRC whose extended header
// reaches over the real main header and the first `hidden` members, so that
// a walk that trusts it meets the member after them first. The last hidden
// member's data must end in two zero bytes (they end the false chain);
// empty when they do not.
std::string arj_false_front(const std::string& archive, size_t hidden);

// `archive` with the header CRC of block `index` (0 the main header) wrong.
std::string arj_bad_header_crc(const std::string& archive, size_t index);

// `archive` with the file type of block `index` (1 the first member) set to
// `type`, its header CRC mended, as a hostile writer would store it.
std::string arj_with_file_type(const std::string& archive, size_t index, int type);

// `archive` with an extended header holding `payload` (and its CRC-32)
// after the basic header of block `index` (0 the main header): arj reads
// past it, other readers may find what it holds.
std::string arj_with_extended_header(const std::string& archive, size_t index,
                                     const std::string& payload);

} // namespace tool_test
