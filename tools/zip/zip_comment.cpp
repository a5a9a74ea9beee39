#include "tools/zip/zip_comment.h"

#include <cstdio>
#include <utility>

#include "platform/posix/read_file.h"
#include "tools/common/file_bytes.h"
#include "tools/extract/checked_rewrite.h"
#include "tools/zip/zip_end_record.h"

namespace tools {

int with_zip_comment(const std::string& bytes, const std::string& comment, std::string& out) {
    // A signature inside the comment would be a second end record.
    if (comment.size() > 65535 || comment.find("PK\x05\x06") != std::string::npos) {
        fprintf(stderr, "the comment cannot be stored in a ZIP archive\n");
        return -1;
    }
    ZipEnd end = find_zip_end(bytes);
    if (end.ambiguous) {
        fprintf(stderr, "the archive has more than one end record that tools could take\n");
        return -1;
    }
    if (end.offset < 0) {
        fprintf(stderr, "not a ZIP archive\n");
        return -1;
    }
    std::string stamped = bytes.substr(0, static_cast<size_t>(end.offset) + 20);
    stamped += static_cast<char>(comment.size() & 0xff);
    stamped += static_cast<char>(comment.size() >> 8);
    stamped += comment;
    // The new length can itself read as a signature, and a file of another
    // size can turn a reader to another record: the stamped archive must end
    // where it did, in one record every reader takes.
    ZipEnd after = find_zip_end(stamped);
    if (after.ambiguous || after.offset != end.offset) {
        fprintf(stderr, "the comment would give the archive a second end\n");
        return -1;
    }
    out = std::move(stamped);
    return 0;
}

int set_zip_comment(const std::string& host_path, const std::string& comment) {
    std::string bytes;
    std::string stamped;
    if (posix::read_whole_file(host_path, bytes) != 0 ||
        with_zip_comment(bytes, comment, stamped) != 0) {
        return -1;
    }
    return replace_file(host_path, stamped);
}

int get_zip_comment(const std::string& host_path, std::string& comment) {
    std::string bytes;
    if (posix::read_whole_file(host_path, bytes) != 0) {
        return -1;
    }
    ZipEnd end = find_zip_end(bytes);
    if (end.offset < 0) {
        return -1;
    }
    comment = bytes.substr(static_cast<size_t>(end.offset) + zip_end_record_size);
    return 0;
}

} // namespace tools
