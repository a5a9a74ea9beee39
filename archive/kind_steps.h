#pragma once
// What each archive step does for each upload kind: which rows of the tool
// table it runs, or that it has nothing to do.

#include <cstdint>

#include "archive/tool_commands.h"
#include "archive/upload_kinds.h"

// How the virus scan treats a kind.
enum class ScanPlan : uint8_t {
    none,      // nothing at all, not even the existence test
    skipped,   // the status line completed by "Skipped!"
    in_place,  // the scanner checks the upload where it lies
    extracted, // the archiver extracts into the work directory, then the scan
};

struct KindSteps {
    UploadKind kind;
    ToolRow test;     // integrity test
    ScanPlan scan;    // virus scan
    ToolRow extract;  // extraction before the scan (ScanPlan::extracted)
    ToolRow scan_row; // the scanner's line (in_place or extracted)
    bool nested;      // searched for nested archives; tested and scanned when met inside one
    ToolRow comment;  // comment stamping
    ToolRow listing;  // ad removal: the listing of the ads it will remove
    ToolRow removal;  // ad removal: the deletion
};

// The row of `kind`; a value that is no single kind gets the row of
// UploadKind::other (nothing to do but the skipped scan).
const KindSteps& steps_for(UploadKind kind);
