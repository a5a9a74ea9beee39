#pragma once
// Whether every byte of a ZIP file is accounted for, and the copy of its
// uncovered bytes (zip_layout.h) for the scanner. An archive anywhere in
// the file but where the walk knows one of the archive's own headers or
// inside a member's data (a local record the directory does not list, a
// second archive in front or behind, an archive in an extra field or a
// comment) is one that some caller's tool opens and the scan never sees:
// nothing vouches for that upload. Other uncovered bytes (a self-
// extractor's stub above all: it is what runs when the caller starts the
// file) go into the work directory as a file of their own, in file order,
// so that the scanner reads them.

#include <cstdint>
#include <string>

#include "tools/zip/zip_layout.h"

namespace tools {

class FilePieces;

// Where an archive begins in `file` that the layout does not account for,
// and of what kind; offset -1 when none does.
struct UncoveredArchive {
    long offset = -1;
    std::string kind;
};

// Looks, with the content sniffer, for an archive of any kind the system
// knows anywhere in the file but inside a member's data, that is not one
// of this archive's own headers where the walk found it (a local header, the
// end record). Readers start archives in the archive's own fields too (a
// local or central extra field, a member's or the archive's comment:
// lhasa looks through a file's first 64 KiB, 7-Zip everywhere). Returns 0
// and the first such archive (or none), or -1 when a read failed.
int find_unaccounted_archive(FilePieces& file, const ZipLayout& layout, UncoveredArchive& found);

// What to say of it, for a note or stderr.
std::string uncovered_archive_reason(const UncoveredArchive& found);

// Reads the layout of `file` (opened on the archive) and says whether
// every byte of it is accounted for: read without a doubt, and no archive
// in it but its members' data and its own headers. Returns 0, or -1 with
// why not in `why`.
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
