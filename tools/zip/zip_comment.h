#pragma once
// Sets the archive comment of a ZIP file in its end record. zip -z would
// end the comment at the first line that holds only ".", so the adapter
// writes the record itself. Only an archive whose end every reader finds
// in the same place is stamped: the comment replaces what follows that
// record, and behind any other record a reader could take there may stand
// another archive.

#include <string>

namespace tools {

// `bytes` (a whole archive) with its comment replaced, into `out`.
// Returns 0, or -1 (said on stderr) when it is no ZIP archive, its end is
// ambiguous, or the comment cannot be stored.
int with_zip_comment(const std::string& bytes, const std::string& comment, std::string& out);

// Replaces the comment of the file in place. Returns 0, or -1.
int set_zip_comment(const std::string& host_path, const std::string& comment);

// Reads the comment (tests and checks). Returns 0, or -1.
int get_zip_comment(const std::string& host_path, std::string& comment);

} // namespace tools
