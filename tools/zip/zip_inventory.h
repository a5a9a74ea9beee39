#pragma once
// The members of a ZIP archive as unzip itself reads them: the name, CRC
// and length of every central directory entry ("unzip -vqq"), counted
// against the number of entries zipinfo finds in the end record ("unzip
// -Zl"). Comment stamping and ad removal compare the members before and
// after their change, so that neither can lose, add or alter a member
// unseen.

#include <string>
#include <vector>

namespace tools {

struct ZipEntry {
    std::string name;
    std::string crc; // eight hex digits, as unzip shows it
    unsigned long long length = 0;
    bool operator==(const ZipEntry&) const = default;
};

// The member lines of "unzip -vqq" output; lines of any other shape are
// passed over.
std::vector<ZipEntry> parse_unzip_verbose(const std::string& output);

// The entry count in the header of "unzip -Zl" output ("Zip file size: N
// bytes, number of entries: M"), or -1 when there is none.
long zipinfo_entry_count(const std::string& output);

// Reads the members of `archive`. Returns 0, or the adapter's failure
// code when unzip could not read them or the two listings disagree.
int read_zip_entries(const std::string& archive, std::vector<ZipEntry>& entries);

// Whether both hold the same members, in any order.
bool same_entries(std::vector<ZipEntry> one, std::vector<ZipEntry> other);

// Puts the changed archive `made` (beside `archive`) in the place of
// `archive`, keeping archive's date, when unzip reads exactly the members
// `expected` in it, every byte of it is accounted for and it keeps the
// archive's stub byte for byte (zip_uncovered.h). Otherwise `made` is
// removed, the archive stays byte for byte as it was, and the adapter's
// failure code is returned.
int replace_if_members_are(const std::string& made, const std::string& archive,
                           const std::vector<ZipEntry>& expected);

} // namespace tools
