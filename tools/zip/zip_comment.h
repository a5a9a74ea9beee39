#pragma once
// Sets the archive comment of a ZIP file in its end record. zip -z would
// end the comment at the first line that holds only ".", so the adapter
// writes the record itself. Only an archive whose end every reader finds
// in the same place is stamped: the comment replaces what follows that
// record, and behind any other record a reader could take there may stand
// another archive. Everything before the comment is copied as it stands,
// a piece at a time, a self-extractor's stub included.

#include <string>

namespace tools {

// `bytes` (a whole archive) with its comment replaced, into `out`.
// Returns 0, or -1 (said on stderr) when it is no ZIP archive, its end is
// ambiguous, or the comment cannot be stored.
int with_zip_comment(const std::string& bytes, const std::string& comment, std::string& out);

// Writes the archive at `host_path` with its comment replaced into a new
// file beside it (make_beside, suffix ".zip"). Returns 0 and its path, or
// -1 (said on stderr; nothing left behind) as with_zip_comment.
int stamp_beside(const std::string& host_path, const std::string& comment, std::string& made);

// Replaces the comment of the file in place. Returns 0, or -1.
int set_zip_comment(const std::string& host_path, const std::string& comment);

// Reads the comment (tests and checks). Returns 0, or -1.
int get_zip_comment(const std::string& host_path, std::string& comment);

} // namespace tools
