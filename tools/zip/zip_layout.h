#pragma once
// Where every byte of a ZIP file belongs, read from the archive's own
// structures the way unzip reads them: the end record (and the 64-bit end
// record with its locator), the central directory, and for each entry the
// directory lists the local record it points at (local header, name, extra
// field, data, and a data descriptor with or without its signature).
//
// The offsets the archive stores count from its own start. A self-
// extractor's stub in front shifts them by its length unless they were
// adjusted to count it (zip -A): the shift is where the records after the
// central directory lie less where the directory's offset and size say
// they should, as unzip takes it (its "extra bytes at beginning").
//
// What no listed member and no structure accounts for is uncovered: the
// stub in front, gaps between members, whatever follows the end record.
// No tool extracts those bytes and ClamAV does not read a local record the
// directory leaves out, so they are judged on their own: an archive in
// them is one that a caller's tool may open and the scan never saw.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/extract/uncovered_bytes.h"

namespace tools {

class ByteSource;

// One entry of the central directory and the local record it points at.
struct ZipPlace {
    uint64_t central = 0;      // where its central header lies
    uint32_t central_size = 0; // the header with its name, extra field and comment
    ByteRange record;          // local header through the data descriptor
    ByteRange data;            // the member's (compressed) data alone
};

struct ZipLayout {
    uint64_t file_size = 0;
    uint64_t shift = 0;               // bytes in front that the stored offsets do not count
    std::vector<ZipPlace> entries;    // in directory order
    ByteRange directory;              // the central headers
    ByteRange zip64_end;              // the 64-bit end record and its locator; empty when none
    ByteRange end;                    // the end record and its comment, as far as the file goes
    std::vector<ByteRange> uncovered; // what none of these accounts for, in file order
    // Why the structures cannot be relied on (the first reason met);
    // empty when they can.
    std::string doubt;
};

// The most directory entries a walk keeps account of: more than three
// times what an upload may extract (extract_limit.h), and still an account,
// and listings of unzip's, of a few megabytes. An archive with more is in
// doubt.
constexpr size_t zip_layout_entry_cap = size_t{1} << 16;

// Walks the archive that `directory` and `locals` both read (the central
// directory is read through the one, the local records through the
// other). Returns 0 and the layout (its `doubt` set when the structures
// disagree, are damaged, span disks, or their end is ambiguous), or -1
// when the file holds no end record or cannot be read.
int read_zip_layout(ByteSource& directory, ByteSource& locals, ZipLayout& layout);

// The same for the file at `host_path`.
int read_zip_layout(const std::string& host_path, ZipLayout& layout);

// The uncovered bytes in front of everything the archive accounts for
// (a self-extractor's stub); empty when there are none.
ByteRange zip_stub(const ZipLayout& layout);

// The number of uncovered bytes.
uint64_t uncovered_bytes(const ZipLayout& layout);

} // namespace tools
