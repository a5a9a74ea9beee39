#pragma once
// Names in a work directory's state directory that the program and the
// tool adapters both know. The state directory belongs to one upload: the
// DOS directory search lists files only, so the nested pass and the
// clean-up never meet it, and the scanner skips it.

namespace protocol {

// The state directory inside the work directory.
inline constexpr char work_state_name[] = ".kroscan";

// Every note of an extraction that is not certified complete starts so; a
// note left when the scanner looks makes the scan fail as uncertified.
inline constexpr char uncertified_note_prefix[] = "uncertified.";

// The note the program itself leaves before it starts an extractor. Only
// an adapter that saw every member come out whole takes it away, so an
// extractor that could write nothing at all (a full disk, no note of its
// own, no copy of the archive) still cannot pass an empty directory.
inline constexpr char extraction_pending_note[] = "uncertified.pending";

// The extraction budget of the whole upload, nested archives included,
// that every extracting adapter draws on in turn.
inline constexpr char extraction_budget_name[] = "budget";

// SCAN's record of the files it judged clean in this run of the program.
inline constexpr char clean_scan_record_name[] = "clean-scans";

// When the upload's first adapter started, on the machine's boot-time
// clock: written once, by that adapter, in the state directory of the
// run's work directory; every later adapter of the upload counts the
// upload's time limit from it. Removed with the state after the upload.
inline constexpr char upload_clock_name[] = "upload-start";

} // namespace protocol
