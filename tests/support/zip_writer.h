#pragma once
// Writes ZIP archives byte by byte, for members no archiver will store:
// names with "..", a leading "/", control bytes; symlinks and directory
// entries; the flag of an encrypted member; sizes that lie; whatever bytes
// a local extra field or a member's comment is given; data descriptors,
// local records the directory leaves out, stubs and the 64-bit end records.

#include <string>
#include <vector>

namespace kro_test {

// How a member's sizes and CRC follow its data.
enum class ZipDescriptor {
    none,      // in the local header alone
    signed_,   // in a data descriptor with its signature (the local header's are zero)
    unsigned_, // in a data descriptor without one
};

struct ZipMember {
    std::string name;         // stored exactly as given
    std::string data;         // stored (method 0)
    unsigned mode = 0;        // Unix mode in the external attributes (0: none)
    bool encrypted = false;   // sets the encryption flag (the data stays plain)
    long declared_size = -1;  // >= 0: the uncompressed size the headers claim
    std::string extra = {};   // the local record's extra field (the central entry has none)
    std::string comment = {}; // the member's comment in the central directory
    ZipDescriptor descriptor = ZipDescriptor::none;
    // false: a local record that the central directory leaves out, where
    // it stands among the others
    bool listed = true;
};

// What stands around the members.
struct ZipShape {
    std::string stub;                // bytes in front, as a self-extractor's
    bool offsets_count_stub = false; // the stored offsets count from the file's start (zip -A)
    bool zip64_end = false;          // the 64-bit end record and locator, however few members
    std::string comment;             // the archive comment
    std::string trailing;            // bytes after the end record and its comment
};

std::string zip_archive(const std::vector<ZipMember>& members, const ZipShape& shape = {});

// `member` with its sizes and CRC in a data descriptor.
ZipMember with_descriptor(ZipMember member, ZipDescriptor descriptor);

// A shape with a stub in front alone, or bytes behind the end alone.
ZipShape zip_stub_shape(const std::string& stub, bool offsets_count_stub = false);
ZipShape zip_trailing_shape(const std::string& trailing);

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
