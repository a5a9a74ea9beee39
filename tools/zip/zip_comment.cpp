#include "tools/zip/zip_comment.h"

#include <cstdio>
#include <utility>

#include <unistd.h>

#include "tools/common/byte_source.h"
#include "tools/extract/checked_rewrite.h"
#include "tools/zip/zip_end_record.h"

namespace tools {

namespace {

// How much of the archive stays before the new comment: everything up to
// its length field. -1 (said on stderr) when it cannot be stamped.
long kept_before_comment(ByteSource& archive, const std::string& comment, ZipEnd& end) {
    // A signature inside the comment would be a second end record.
    if (comment.size() > 65535 || comment.find("PK\x05\x06") != std::string::npos) {
        fprintf(stderr, "the comment cannot be stored in a ZIP archive\n");
        return -1;
    }
    end = find_zip_end(archive);
    if (end.unreadable) {
        fprintf(stderr, "the archive cannot be read\n");
        return -1;
    }
    if (end.ambiguous) {
        fprintf(stderr, "the archive has more than one end record that tools could take\n");
        return -1;
    }
    if (end.offset < 0) {
        fprintf(stderr, "not a ZIP archive\n");
        return -1;
    }
    return end.offset + 20;
}

std::string length_and_comment(const std::string& comment) {
    std::string tail;
    tail += static_cast<char>(comment.size() & 0xff);
    tail += static_cast<char>(comment.size() >> 8);
    return tail + comment;
}

// The new length can itself read as a signature, and a file of another
// size can turn a reader to another record: the stamped archive must end
// where it did, in one record every reader takes.
bool ends_where_it_did(const ZipEnd& before, const ZipEnd& after) {
    if (after.unreadable || after.ambiguous || after.offset != before.offset) {
        fprintf(stderr, "the comment would give the archive a second end\n");
        return false;
    }
    return true;
}

} // namespace

int with_zip_comment(const std::string& bytes, const std::string& comment, std::string& out) {
    ByteSource archive(bytes);
    ZipEnd end;
    const long kept = kept_before_comment(archive, comment, end);
    if (kept < 0) {
        return -1;
    }
    std::string stamped = bytes.substr(0, static_cast<size_t>(kept)) + length_and_comment(comment);
    if (!ends_where_it_did(end, find_zip_end(stamped))) {
        return -1;
    }
    out = std::move(stamped);
    return 0;
}

int stamp_beside(const std::string& host_path, const std::string& comment, std::string& made) {
    ByteSource archive;
    if (archive.open(host_path) != 0) {
        fprintf(stderr, "%s: cannot be read\n", host_path.c_str());
        return -1;
    }
    ZipEnd end;
    const long kept = kept_before_comment(archive, comment, end);
    if (kept < 0) {
        return -1;
    }
    const std::string tail = length_and_comment(comment);
    const int filled = fill_beside(
        host_path, ".zip",
        [&](const TakePiece& put) {
            return archive.copy(0, static_cast<size_t>(kept), put) == 0 &&
                           put(tail.data(), tail.size()) == 0
                       ? 0
                       : -1;
        },
        made);
    ZipEnd after;
    if (filled != 0) {
        return -1;
    }
    if (read_zip_end(made, after) != 0 || !ends_where_it_did(end, after)) {
        unlink(made.c_str());
        return -1;
    }
    return 0;
}

int set_zip_comment(const std::string& host_path, const std::string& comment) {
    std::string made;
    if (stamp_beside(host_path, comment, made) != 0) {
        return -1;
    }
    return put_in_place(made, host_path);
}

int get_zip_comment(const std::string& host_path, std::string& comment) {
    ByteSource archive;
    if (archive.open(host_path) != 0) {
        return -1;
    }
    const ZipEnd end = find_zip_end(archive);
    if (end.unreadable || end.offset < 0) {
        return -1;
    }
    const size_t begin = static_cast<size_t>(end.offset) + zip_end_record_size;
    comment = archive.slice(begin, archive.size() - begin);
    return archive.failed() ? -1 : 0;
}

} // namespace tools
