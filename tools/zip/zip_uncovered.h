#pragma once
// What a ZIP file's uncovered bytes (zip_layout.h) hold, and their copy for
// the scanner. An archive among them (a local record the directory does
// not list, a second archive in front or behind) is one that some caller's
// tool opens and the scan never sees: nothing vouches for that upload.
// Any other uncovered bytes (a self-extractor's stub above all: it is what
// runs when the caller starts the file) go into the work directory as a
// file of their own, in file order, so that the scanner reads them.

#include <cstdint>
#include <string>

#include "tools/zip/zip_layout.h"

namespace tools {

class FilePieces;

// Where an archive begins in the uncovered bytes of `file`, and of what
// kind; offset -1 when none does.
struct UncoveredArchive {
    long offset = -1;
    std::string kind;
};

// Looks for an archive in the uncovered bytes, a piece at a time. Returns
// 0 and the first one found (or none), or -1 when a read failed.
int find_uncovered_archive(FilePieces& file, const ZipLayout& layout, UncoveredArchive& found);

// What to say of it, for a note or stderr.
std::string uncovered_archive_reason(const UncoveredArchive& found);

// Reads the layout of `file` (opened on the archive) and says whether
// every byte of it is accounted for: read without a doubt, and no archive
// in what is uncovered. Returns 0, or -1 with why not in `why`.
int account_for_zip(FilePieces& file, ZipLayout& layout, std::string& why);

// Whether `made`, a changed copy of the archive at `archive`, is one to
// put in its place as far as its bytes go: every byte of it accounted for,
// and the same stub in front, byte for byte. Returns 0, or -1 with why not
// in `why`.
int keeps_the_stub(const std::string& archive, const std::string& made, std::string& why);

// The name the copy of the uncovered bytes of `archive` (a host path) gets:
// the archive's name up to its first dot, then ".STB", a kind no archiver
// and no nested search takes it for.
std::string zip_stub_file_name(const std::string& archive);

// Writes the uncovered bytes of `file`, in order, into a new file in
// `target` (zip_stub_file_name, or a unique variant: never one a member
// holds). Returns 0 and its path in `written`, or -1 (nothing left).
int write_uncovered(FilePieces& file, const ZipLayout& layout, const std::string& archive,
                    const std::string& target, std::string& written);

} // namespace tools
