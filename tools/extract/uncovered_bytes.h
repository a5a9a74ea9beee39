#pragma once
// The bytes of an archive that neither a member extracted whole nor a
// structure of the archive's own accounts for: a self-extractor's stub in
// front, gaps between members, anything behind the end, the data of an
// entry the tool writes nothing of (a directory's, a label's). And the
// archives that begin anywhere in the archive file: a reader may find one
// in a comment or an extended header as well as in a stub, and would bring
// out what it holds. Every archive the sniffer finds in the file must be
// one of the archive's own headers, where the walk knows it, or lie inside
// the data of a member that was extracted (the scanner looks at that
// member again); any other keeps the extraction uncertified. The
// uncovered bytes, when no archive begins in them, go into the target
// directory as one file of their own, in order, so that the scanner reads
// them: the stub is what runs when the caller starts a self-extractor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/extract/archive_sniff.h"
#include "tools/extract/extract_limit.h"

namespace tools {

// [begin, end) of an archive's bytes.
struct ByteRange {
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

// What an adapter's own walk knows of where an archive's bytes lie.
struct ArchiveLayout {
    UploadKind kind = UploadKind::none;
    // Where the archive's own headers start that the sniffer finds (ARJ's
    // main and member headers, LZH's member headers, ZOO's archive header).
    std::vector<uint64_t> own_headers;
    // The data of the members planned for extraction.
    std::vector<ByteRange> member_data;
    // Every byte the planned members (header and data) and the archive's
    // own structures hold.
    std::vector<ByteRange> covered;
};

// The parts of [0, size) that no range of `covered` holds, in order.
std::vector<ByteRange> uncovered_ranges(std::vector<ByteRange> covered, size_t size);

// The first find that the layout does not account for (neither one of the
// archive's own headers nor inside a member's data), or nullptr.
const ArchiveFind* unaccounted_find(const std::vector<ArchiveFind>& finds,
                                    const ArchiveLayout& layout);

// The first archive that begins in the file `archive` (a host path) and
// that the layout does not account for, as unaccounted_find judges it, in
// `found` (kind none when there is none). The member data, where every
// find is accounted for, is passed over; the rest is searched a batch of
// finds at a time, so that no file, however many headers it holds, is
// held in memory as its finds. Returns 0, or -1 when the file could not be
// read.
int find_unaccounted(const std::string& archive, const ArchiveLayout& layout, ArchiveFind& found);

// What to say of such a find: "ZIP local header at offset 0 lies outside
// the archive's members".
std::string unaccounted_reason(const ArchiveFind& find);

// The name of the file the uncovered bytes of `archive` (a host path) go
// into: the archive's name up to its first dot, at most eight characters,
// with the extension STB, which is no archive's.
std::string uncovered_file_name(const std::string& archive);

// Accounts for the bytes of `archive` after an extraction into `target`,
// within `budget`: every archive found in it, and the bytes outside the
// layout's ranges. Returns an empty text when all are accounted for (the
// uncovered bytes, if any, went into the target), otherwise why the
// extraction cannot be certified.
std::string account_for_uncovered(const std::string& archive, const ArchiveLayout& layout,
                                  const std::string& target, ExtractBudget& budget);

} // namespace tools
