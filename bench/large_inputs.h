#pragma once
// Inputs of hundreds of megabytes: a member's bytes are written to disk in
// pieces and the archives made of them are written by streaming the
// members' files, so that no input ever sits in the bench's memory whole.
// LZH, ZOO and ARC archives of stored members are written here (Debian has
// no tool that makes the first two, and arc would try every method on a
// gigabyte); ZIP and ARJ are made by zip and arj with storing.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A file of `size` bytes of the text-like filler of filler_bytes.
bool write_large_file(const std::string& path, uint64_t size, uint64_t seed);

// A member for the writers below: its name in the archive and the file
// that holds its bytes, with what the headers store of them.
struct FileMember {
    std::string name;
    std::string path;
    uint64_t size = 0;
    unsigned crc16 = 0; // polynomial 0xA001, as LZH, ZOO and ARC store it
};

// Reads the file once for its size and CRC-16. False when it cannot.
bool file_member(const std::string& name, const std::string& path, FileMember& member);

// Archives of stored members, in the order given. False when a file could
// not be read or the archive written, or a member is past 4 GiB.
bool write_stored_lzh(const std::string& archive, const std::vector<FileMember>& members);
bool write_stored_zoo(const std::string& archive, const std::vector<FileMember>& members);
bool write_stored_arc(const std::string& archive, const std::vector<FileMember>& members);

// zip -0 and arj -m0 of the members' files, all in `dir`, named as they are
// there. False when the archiver failed.
bool make_stored_zip(const std::string& dir, const std::vector<std::string>& names,
                     const std::string& archive);
bool make_stored_arj(const std::string& dir, const std::vector<std::string>& names,
                     const std::string& archive);

} // namespace bench
