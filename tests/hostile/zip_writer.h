#pragma once
// Writes ZIP archives byte by byte, for members no archiver will store:
// names with "..", a leading "/", control bytes; symlinks and directory
// entries; the flag of an encrypted member.

#include <string>
#include <vector>

namespace hostile {

struct ZipMember {
    std::string name;       // stored exactly as given
    std::string data;       // stored (method 0)
    unsigned mode = 0;      // Unix mode in the external attributes (0: none)
    bool encrypted = false; // sets the encryption flag (the data stays plain)
};

std::string zip_archive(const std::vector<ZipMember>& members);

// Unix modes for symlink and directory members.
constexpr unsigned zip_symlink_mode = 0120777;
constexpr unsigned zip_directory_mode = 040755;

unsigned crc32_of(const std::string& bytes);

} // namespace hostile
