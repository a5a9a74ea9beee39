#pragma once
// The work directory's state directory (".kroscan"): what the adapters keep
// for one upload (notes of extractions not certified, the extraction
// ledger, the scanner's record of files judged clean). The DOS directory
// search never lists it, so emptying the work directory file by file leaves
// it; it belongs to the upload as the extracted files do, and goes with
// them: a note left by one upload must not fail the next.

// Removes the work directory's state directory and all it holds (links
// never followed). No output, no result.
void clear_work_state();
