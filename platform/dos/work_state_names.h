#pragma once
// Names in a work directory's state directory that the program and the
// tool adapters both know. The state directory belongs to one upload: the
// DOS directory search lists files only, so the nested pass and the
// clean-up never meet it, and the scanner skips it.

namespace dos {

// The state directory inside the work directory.
constexpr const char* work_state_name = ".kroscan";

// Every note of an extraction that is not certified complete starts so; a
// note left when the scanner looks makes the scan fail as uncertified.
constexpr const char* uncertified_note_prefix = "uncertified.";

// The note the program itself leaves before it starts an extractor. Only
// an adapter that saw every member come out whole takes it away, so an
// extractor that could write nothing at all (a full disk, no note of its
// own, no copy of the archive) still cannot pass an empty directory.
constexpr const char* extraction_pending_note = "uncertified.pending";

} // namespace dos
