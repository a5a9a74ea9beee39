#pragma once
// What an extraction could not vouch for. Each extraction into a work
// directory opens a note before it starts and withdraws it only when every
// member the archiver lists came out whole; a note still there when SCAN
// looks at the directory makes the scan fail as uncertified (code 3), so a
// full disk, a killed adapter or a member left out can never pass as clean.
//
// Notes live in ".kroscan/" inside the work directory: the DOS directory
// search lists files only, so the nested pass and the clean-up never meet
// them, and the scanner skips directories.

#include <string>

namespace tools {

// The host path of the work directory's own state directory.
std::string work_state_directory(const std::string& work_dir);

// Opens a note for an extraction of `archive` into `work_dir` (host paths).
// Returns 0 and the note's path, or -1 when it could not be written (the
// caller then fails the extraction).
int open_uncertified_note(const std::string& work_dir, const std::string& archive,
                          std::string& note_path);

// Adds one line saying why the extraction cannot be certified.
void add_uncertified_reason(const std::string& note_path, const std::string& reason);

// Withdraws the note: everything listed came out and was checked. The
// program's own note of the extraction (protocol::extraction_pending_note)
// goes with it.
void withdraw_uncertified_note(const std::string& note_path);

// Whether a note is left in `work_dir`; its reasons, one line each, are
// appended to `reasons`.
bool uncertified_notes(const std::string& work_dir, std::string& reasons);

} // namespace tools
