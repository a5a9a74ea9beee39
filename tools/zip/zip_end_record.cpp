#include "tools/zip/zip_end_record.h"

#include <cstdint>

#include "tools/common/byte_source.h"

namespace tools {

namespace {

constexpr uint64_t longest_comment = 65535;
constexpr uint64_t central_header_size = 46;

uint32_t field16(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t field32(std::string_view bytes, size_t at) {
    return field16(bytes, at) | field16(bytes, at + 2) << 16;
}

bool signature_at(std::string_view bytes, size_t at) {
    return bytes.substr(at, 4) == std::string_view("PK\x05\x06", 4);
}

} // namespace

ZipEnd find_zip_end(ByteSource& file) {
    ZipEnd end;
    const uint64_t size = file.size();
    if (size < zip_end_record_size) {
        return end;
    }
    const uint64_t top = size - zip_end_record_size;
    const uint64_t reach = top > longest_comment ? top - longest_comment : 0;

    // unzip and zip: the last signature within reach of a comment.
    long last = -1;
    // A reader that checks the comment's length: the last record whose
    // comment reaches exactly to the end of the file.
    long exact = -1;
    // ClamAV: the last signature anywhere whose central directory offset
    // leaves room for one central header inside the file.
    long contained = -1;

    // From the back, a piece at a time; each piece reaches a record's
    // length past the last place it looks at, so a record that begins
    // there is read whole.
    uint64_t piece_end = size;
    for (;;) {
        const uint64_t piece_begin =
            piece_end > ByteSource::window_bytes ? piece_end - ByteSource::window_bytes : 0;
        const std::string piece = file.slice(piece_begin, piece_end - piece_begin);
        if (file.failed() || piece.size() != piece_end - piece_begin) {
            end.unreadable = true;
            return end;
        }
        const std::string_view bytes = piece;
        bool done = false;
        for (size_t i = bytes.size() - zip_end_record_size + 1; i-- > 0;) {
            const uint64_t at = piece_begin + i;
            if (!signature_at(bytes, i)) {
                continue;
            }
            if (at >= reach) {
                if (last < 0) {
                    last = static_cast<long>(at);
                }
                if (exact < 0 && at + zip_end_record_size + field16(bytes, i + 20) == size) {
                    exact = static_cast<long>(at);
                }
            }
            if (contained < 0 && field32(bytes, i + 16) + central_header_size <= size) {
                contained = static_cast<long>(at);
            }
            if (contained >= 0 && at < reach) {
                done = true;
                break;
            }
        }
        if (done || piece_begin == 0) {
            break;
        }
        piece_end = piece_begin + zip_end_record_size - 1;
    }

    end.offset = last;
    // A reading that finds no record makes no claim; any two that find
    // different ones leave the archive's end in doubt.
    for (long other : {exact, contained}) {
        if (other >= 0 && other != last) {
            end.ambiguous = true;
        }
    }
    return end;
}

ZipEnd find_zip_end(const std::string& bytes) {
    ByteSource file(bytes);
    return find_zip_end(file);
}

int read_zip_end(const std::string& host_path, ZipEnd& end) {
    ByteSource file;
    if (file.open(host_path) != 0) {
        return -1;
    }
    end = find_zip_end(file);
    return end.unreadable ? -1 : 0;
}

} // namespace tools
