#include "tools/zip/zip_record_check.h"

#include <algorithm>

#include "tools/zip/zip_end_record.h"

namespace tools {

namespace {

// The largest local header a reader takes: 7-Zip refuses one whose name
// and extra field reach past 64 KiB.
constexpr uint64_t longest_local_header = 1 << 16;

// The methods of the ZIP readers here (unzip, 7-Zip, bsdtar, unar):
// stored, shrunk, reduced 1-4, imploded, deflated, deflate64, PKWARE's
// DCL implode, bzip2, LZMA, IBM TERSE and LZ77, zstd, MP3, xz, JPEG,
// WavPack, PPMd and AES-encrypted.
constexpr unsigned decoded_methods[] = {0,  1,  2,  3,  4,  5,  6,  8,  9,  10, 12,
                                        14, 18, 19, 93, 94, 95, 96, 97, 98, 99};

unsigned field16(std::string_view bytes, size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t field32(std::string_view bytes, size_t at) {
    return field16(bytes, at) | static_cast<uint32_t>(field16(bytes, at + 2)) << 16;
}

} // namespace

bool zip_local_header_at(std::string_view bytes) {
    if (bytes.size() < zip_local_header_size ||
        bytes.substr(0, 4) != std::string_view("PK\3\4", 4)) {
        return false;
    }
    const unsigned method = field16(bytes, 8);
    if (std::find(std::begin(decoded_methods), std::end(decoded_methods), method) ==
        std::end(decoded_methods)) {
        return false;
    }
    const uint64_t name_length = field16(bytes, 26);
    const uint64_t extra_length = field16(bytes, 28);
    const uint64_t header_length = zip_local_header_size + name_length + extra_length;
    if (name_length + extra_length > longest_local_header || header_length > bytes.size()) {
        return false;
    }
    std::string_view name = bytes.substr(zip_local_header_size, name_length);
    size_t nul = name.find('\0');
    return nul == std::string_view::npos ||
           name.find_first_not_of('\0', nul) == std::string_view::npos;
}

bool zip_end_record_at(std::string_view bytes, uint64_t offset) {
    if (bytes.size() < zip_end_record_size || bytes.substr(0, 4) != std::string_view("PK\5\6", 4)) {
        return false;
    }
    const unsigned on_disk = field16(bytes, 8);
    const unsigned total = field16(bytes, 10);
    const uint32_t directory_size = field32(bytes, 12);
    const uint32_t directory_offset = field32(bytes, 16);
    if (on_disk != 0xffff && total != 0xffff && on_disk > total) {
        return false;
    }
    if (directory_size == 0xffffffffU || directory_offset == 0xffffffffU) {
        return true;
    }
    return static_cast<uint64_t>(directory_size) + directory_offset <= offset;
}

} // namespace tools
