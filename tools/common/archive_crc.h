#pragma once
// The checksums archive headers carry: CRC-32 (ARJ headers and data, ZIP)
// and CRC-16 with polynomial 0xA001 (LZH and ZOO).

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

uint32_t crc32_of(const std::string& bytes, size_t at, size_t count);
uint16_t crc16_of(const std::string& bytes, size_t at, size_t count);

inline uint32_t crc32_of(const std::string& bytes) {
    return crc32_of(bytes, 0, bytes.size());
}
inline uint16_t crc16_of(const std::string& bytes) {
    return crc16_of(bytes, 0, bytes.size());
}

// The checksum so far (0 before the first byte) carried on over `size`
// more bytes: a file of any size is checked a piece at a time.
uint32_t crc32_update(uint32_t crc, const char* bytes, size_t size);
uint16_t crc16_update(uint16_t crc, const char* bytes, size_t size);

} // namespace tools
