#pragma once
// Archives where no name says they are, for the tests of the content
// sniffer and of SCAN's backstop: the bytes of ARC and level 3 LZH
// archives (no Debian tool writes them), and the files they hide behind
// (a DOS program's stub, a picture), all made byte by byte.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {

// An ARC archive of stored (method 2) members with its end mark.
std::string arc_archive(const std::vector<std::pair<std::string, std::string>>& members);

// An LZH archive of one stored member with a level 3 header (four-byte
// sizes, its CRC-16 in an extended header), as lhasa reads it.
std::string lzh_level3_archive(const std::string& name, const std::string& data);

// A ZIP local record (header, name, stored data) with no central
// directory or end record: what a reader that walks local headers finds.
std::string zip_local_record(const std::string& name, const std::string& data);

// `size` bytes that start as a DOS program does ("MZ" and a header) and
// hold no archive header anywhere.
std::string dos_stub(size_t size);

// A GIF picture of about `size` bytes, no archive header in it.
std::string gif_picture(size_t size);

// `size` bytes of a fixed pseudo-random sequence (`seed`).
std::string random_bytes(size_t size, uint64_t seed);

// Lines of plain text, `size` bytes, that speak of archives ("-lh5-",
// "PK", "ZOO 2.10") as a read-me does.
std::string plain_text(size_t size);

} // namespace tool_test
