#pragma once
// Where a ZIP archive ends, as the tools that read it find that end. The
// end record (signature PK 5 6, 22 bytes and a comment) is found from the
// back of the file, and not every reader takes the same one: unzip and zip
// take the last signature within reach of a comment, a reader that checks
// the comment's length takes the record whose comment reaches exactly to
// the end of the file, ClamAV takes the last one whose central directory
// offset lies inside the file. An archive for which these readings part
// holds one set of members for one tool and another set for the next: no
// check of it can vouch for what a caller will get out of it.

#include <string>

namespace tools {

class ByteSource;

constexpr size_t zip_end_record_size = 22;

struct ZipEnd {
    long offset = -1;        // the record unzip takes; -1 when there is none
    bool ambiguous = false;  // another reading takes another record
    bool unreadable = false; // a read failed on the way
};

// Reads the end of a file from the back, a piece at a time (uploads can
// be large; a file with no record is read to its start).
ZipEnd find_zip_end(ByteSource& file);

// The same over bytes held in memory.
ZipEnd find_zip_end(const std::string& bytes);

// Reads the file at `host_path`. Returns 0 and the end, or -1 when the
// file cannot be read.
int read_zip_end(const std::string& host_path, ZipEnd& end);

} // namespace tools
