#pragma once
// The archivers' listing of the ads they are about to remove, read back
// after the removal and reported as the removed ads.

#include <cstddef>

#include "archive/upload_kinds.h"

// The fixed line beginnings that frame the entries of a listing. A line
// matches when its first characters equal the whole text.
struct ListingHeader {
    static constexpr char arj[] = "Filename       Original Compressed Ratio DateTime m";
    static constexpr char zip[] = " Length  Method   Size  Ratio   Date    Time   Name";
};
struct ListingFooter {
    static constexpr char arj[] = "------------ ---------- ---------- -----";
    static constexpr char zip[] = " ------          ------  ---            ";
};
static_assert(sizeof ListingHeader::arj - 1 == 51 && sizeof ListingHeader::zip - 1 == 51);
static_assert(sizeof ListingFooter::arj - 1 == 40 && sizeof ListingFooter::zip - 1 == 40);

// Lines are read at most this many characters at a time; a longer line
// comes in pieces, each taken as a line of its own.
constexpr int listing_read_size = 150;
// Entry lines longer than these are cut before they are logged.
constexpr size_t arj_entry_length = 58;
constexpr size_t zip_entry_length = 60;

// Reads the listing at `listing_path` written for an upload of `kind`,
// logs every entry between the kind's header (and the separator under it)
// and a footer, completes the open status line with the count, then
// closes and deletes the listing. Returns the number of entries, or -1
// when the listing cannot be opened (nothing shown, nothing logged).
int report_removed_ads(const char* listing_path, UploadKind kind);
