#pragma once
// Deletes members from a ZIP archive by writing the archive anew without
// them, as zip -d would, but for every archive whose bytes its layout
// accounts for (zip_layout.h), a self-extractor's included whichever way
// its offsets count: zip refuses one whose offsets do not count its stub.
//
// What lies in front of the first member (the stub) is copied byte for
// byte, so the offsets keep counting the way they did; each member that
// stays is copied whole (local header, data, descriptor) with nothing
// between; its central header is copied with its new offset (in the Zip64
// field where the header holds the marker), then the 64-bit end records
// when the archive had them and the end record with its comment, their
// counts, sizes and offsets made new. Nothing is read whole: the archive
// passes a piece at a time, a central header at a time.

#include <string>
#include <vector>

#include "tools/common/byte_source.h"
#include "tools/zip/zip_layout.h"

namespace tools {

// The stored name of every entry of `layout`, in directory order, as its
// central header holds it (raw bytes). Returns 0, or -1.
int zip_entry_names(ByteSource& file, const ZipLayout& layout, std::vector<std::string>& names);

// Writes the archive of `file` without the entries `drop` marks (one flag
// per entry of `layout`, in directory order) through `put`, a piece at a
// time. Returns 0, or -1 (said on stderr) when a read or write failed or
// the archive is one this writer leaves alone: members that overlap one
// another or stand behind the central directory.
int write_zip_without(ByteSource& file, const ZipLayout& layout, const std::vector<bool>& drop,
                      const TakePiece& put);

} // namespace tools
