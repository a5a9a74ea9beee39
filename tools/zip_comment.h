#pragma once
// Sets the archive comment of a ZIP file in its end record. zip -z would
// end the comment at the first line that holds only ".", so the adapter
// writes the record itself.

#include <string>

namespace tools {

// Replaces the comment. Returns 0, or -1 when the file is no ZIP archive,
// the comment is too long, or the file cannot be rewritten.
int set_zip_comment(const std::string& host_path, const std::string& comment);

// Reads the comment (tests and checks). Returns 0, or -1.
int get_zip_comment(const std::string& host_path, std::string& comment);

} // namespace tools
