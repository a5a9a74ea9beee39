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

// Leaves the program's own note that an extraction into the work directory
// has begun (protocol::extraction_pending_note), before the extractor starts;
// only an extractor that saw every member come out whole takes it away, so
// a scan of what an extractor could not write fails as uncertified.
// Returns 0, or -1 when it could not be left: the extraction must then not
// be scanned as if it had happened.
int open_extraction_note();
