#pragma once
// The little-endian fields of archive headers, read from bytes held whole
// or from a piece of a file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

inline uint16_t le16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline uint32_t le32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(le16(bytes, at)) | static_cast<uint32_t>(le16(bytes, at + 2))
                                                        << 16;
}

inline uint64_t le64(std::string_view bytes, size_t at) {
    return static_cast<uint64_t>(le32(bytes, at)) | static_cast<uint64_t>(le32(bytes, at + 4))
                                                        << 32;
}

} // namespace tools
