/*
 * Reads or replaces a ZIP file's archive comment with the whole file held in memory. Both calls
 * find the end record by searching backwards; the setter then cuts the file inside that record and
 * appends the new length and text.
 */
#include "tools/zip_comment.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/file_bytes.h"

namespace tools {

namespace {

constexpr size_t end_record_size = 22;

// The offset of the end record: the last signature whose comment length
// reaches exactly to the end of the file.
long find_end_record(const std::string& bytes) {
    if (bytes.size() < end_record_size) {
        return -1;
    }
    // The comment length has 16 bits, so the record starts at most 65535 + 22 bytes before the
    // end; a smaller file is searched down to offset 0.
    size_t lowest =
        bytes.size() > end_record_size + 65535 ? bytes.size() - end_record_size - 65535 : 0;
    for (size_t at = bytes.size() - end_record_size + 1; at-- > lowest;) {
        if (bytes.compare(at, 4, "PK\x05\x06") == 0 &&
            at + end_record_size + le16(bytes, at + 20) == bytes.size()) {
            return static_cast<long>(at);
        }
    }
    return -1;
}

} // namespace

int set_zip_comment(const std::string& host_path, const std::string& comment) {
    // The search runs from the back, so a signature inside the comment would be met before the
    // record's own.
    if (comment.size() > 65535 || comment.find("PK\x05\x06") != std::string::npos) {
        fprintf(stderr, "the comment cannot be stored in a ZIP archive\n");
        return -1;
    }
    std::string bytes;
    if (read_whole_file(host_path, bytes) != 0) {
        return -1;
    }
    long at = find_end_record(bytes);
    if (at < 0) {
        fprintf(stderr, "not a ZIP archive\n");
        return -1;
    }
    // Keeps the record's first 20 bytes and drops the old length and comment. The new length goes
    // low byte first: 300 is stored as 0x2c, 0x01.
    bytes.resize(static_cast<size_t>(at) + 20);
    bytes += static_cast<char>(comment.size() & 0xff);
    bytes += static_cast<char>(comment.size() >> 8);
    bytes += comment;
    return replace_file(host_path, bytes);
}

int get_zip_comment(const std::string& host_path, std::string& comment) {
    std::string bytes;
    if (read_whole_file(host_path, bytes) != 0) {
        return -1;
    }
    long at = find_end_record(bytes);
    if (at < 0) {
        return -1;
    }
    comment = bytes.substr(static_cast<size_t>(at) + end_record_size);
    return 0;
}

} // namespace tools
