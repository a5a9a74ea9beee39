#pragma once
// Writes ZIP archives byte by byte, for members no archiver will store:
// names with "..", a leading "/", control bytes; symlinks and directory
// entries; the flag of an encrypted member; sizes that lie.

#include <string>
#include <vector>

namespace kro_test {

struct ZipMember {
    std::string name;        // stored exactly as given
    std::string data;        // stored (method 0)
    unsigned mode = 0;       // Unix mode in the external attributes (0: none)
    bool encrypted = false;  // sets the encryption flag (the data stays plain)
    long declared_size = -1; // >= 0: the uncompressed size the headers claim
};

std::string zip_archive(const std::vector<ZipMember>& members);

// Unix modes for symlink and directory members.
constexpr unsigned zip_symlink_mode = 0120777;
constexpr unsigned zip_directory_mode = 040755;

// Two archives in one file with two end records: `hidden` (as
// zip_archive writes it, no comment) takes all of `shown` and one byte
// more as its comment. A reader that takes the last end record sees
// `shown`; one that takes the record whose comment reaches the end of the
// file sees `hidden`. With `shown_directory_outside`, shown's central
// directory offset points past the end of the file, so that a reader
// which checks that offset passes over shown's record and takes hidden's.
std::string zip_behind_comment(const std::string& hidden, const std::string& shown,
                               bool shown_directory_outside = false);

} // namespace kro_test
