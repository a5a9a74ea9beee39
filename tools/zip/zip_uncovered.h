#pragma once
// Whether every byte of a ZIP file is accounted for (zip_layout.h): its
// structures read without doubt, and no archive anywhere in the file but
// where the walk knows one of the archive's own headers (a local header,
// the end record) or inside a member's data. Any other archive (a local
// record the directory does not list, a second archive in front or behind,
// one in an extra field or a comment) is one that some caller's tool
// opens and the scan never sees: nothing vouches for that upload. The
// search and the file of the uncovered bytes for the scan are those of
// every format (tools/extract/uncovered_bytes.h).

#include <string>

#include "tools/extract/uncovered_bytes.h"
#include "tools/zip/zip_layout.h"

namespace tools {

// What the layout tells the shared accounting: the archive's own headers,
// the members' data, every byte a member or a structure holds.
ArchiveLayout archive_layout_of(const ZipLayout& layout);

// Reads the layout of the archive at `host_path` and says whether every
// byte of it is accounted for. Returns 0, or -1 with why not in `why`.
int account_for_zip(const std::string& host_path, ZipLayout& layout, std::string& why);

// Whether `made`, a changed copy of the archive at `archive`, is one to
// put in its place as far as its bytes go: every byte of it accounted for,
// and the same stub in front, byte for byte. Returns 0, or -1 with why not
// in `why`.
int keeps_the_stub(const std::string& archive, const std::string& made, std::string& why);

} // namespace tools
