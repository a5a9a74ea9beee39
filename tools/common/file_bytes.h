#pragma once
// The little-endian fields of archive headers, read from bytes held whole.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

inline uint16_t le16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline uint32_t le32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(le16(bytes, at)) | static_cast<uint32_t>(le16(bytes, at + 2))
                                                        << 16;
}

} // namespace tools
