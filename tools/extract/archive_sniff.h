#pragma once
// Archives found by their content, not their name. A file may hold an
// archive anywhere: behind a self-extractor's stub, behind a picture, in
// the gap between two members of another archive. The readers here do not
// agree on where they look (7-Zip takes a ZIP local header or an LZH or
// ARJ header anywhere in a file, arc skips any bytes before its first
// header, lhasa looks through the first 64 KiB, unzip finds the end
// record from the back), so the sniffer finds every offset where any of
// them would start one, for the five kinds the system knows:
//   ZIP  a local header (PK 3 4) or an end record (PK 5 6) that holds
//   ARJ  a basic header (60 EA) of plausible size whose CRC-32 is right
//   LZH  a member header of level 0 to 3 whose checksum or CRC is right
//   ZOO  an archive header: its tag at offset 20, its first-entry offset
//   ARC  a member header: the mark, a known method, a printable name up to
//        its NUL, data that fit, and the next header (or the end of the
//        file) where the size says
// each checked by its format's own reader (tools/zip, tools/arj, tools/lzh,
// tools/zoo, tools/arc). The file is read in bounded pieces with pread,
// never whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/upload_kind.h"

namespace tools {

using protocol::UploadKind;

struct ArchiveFind {
    UploadKind kind = UploadKind::none;
    uint64_t offset = 0;   // where the header starts in the file
    const char* what = ""; // which header: "local header", "end record", ...
};

// A set of kinds: the UploadKind bits or-ed together.
using KindSet = uint16_t;
constexpr KindSet kind_bit(UploadKind kind) {
    return static_cast<KindSet>(kind);
}
constexpr KindSet every_archive_kind = kind_bit(UploadKind::arj) | kind_bit(UploadKind::zip) |
                                       kind_bit(UploadKind::lzh) | kind_bit(UploadKind::zoo) |
                                       kind_bit(UploadKind::arc);

struct SniffRange {
    uint64_t begin = 0;        // the first offset looked at
    uint64_t end = UINT64_MAX; // past the last one; cut to the file's size
    KindSet kinds = every_archive_kind;
    size_t limit = SIZE_MAX; // stop after this many finds
    // Containers of other formats (foreign_containers.h) too, as finds of
    // kind `other` whose `what` names the format.
    bool foreign_containers = false;
};

// Every offset in the range where an archive of one of the kinds begins,
// in offset order, in the regular file open on `fd` (its file offset is
// left as it was). Only where an archive begins must lie in the range:
// its headers are read on past the range's end, as a reader would. Returns
// 0, or -1 when the file could not be read (`finds` then holds what was
// found before).
int sniff_archives(int fd, const SniffRange& range, std::vector<ArchiveFind>& finds);

// The same for the regular file at `path` (never through a link).
int sniff_archives(const std::string& path, const SniffRange& range,
                   std::vector<ArchiveFind>& finds);

// Where the archiver of `kind` (ARJ, ZIP, LZH or ZOO) here starts reading
// the file as an archive of its kind, when it finds one: arj at the first
// sound header wherever it lies, unzip at the end record it takes from
// the back (the archive begins before it), lhasa at the method text it
// finds first in the file's first 64 KiB when a valid header stands
// there, unar at offset 0 alone for ZOO. Sets `found` (and `offset`, the
// header the archiver starts at); returns 0, or -1 when the file could
// not be read.
int archiver_start(int fd, UploadKind kind, bool& found, uint64_t& offset);

// The kind to open a file as, by its content, when the nested search sees
// it as `named` (its DOS name's kind): `named` itself when that kind's
// archiver finds an archive of it there (archiver_start), else the first of
// ZOO, LZH, ARJ and ZIP whose archiver finds one, else none. Returns 0, or
// -1 when the file could not be read.
int archive_kind_to_open(int fd, UploadKind named, UploadKind& kind);

// "ZIP", "ARJ", "LZH", "ZOO", "ARC" (for messages).
const char* kind_label(UploadKind kind);

} // namespace tools
