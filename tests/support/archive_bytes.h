#pragma once
// The fields of the archives the tests write byte by byte: little-endian
// numbers as the DOS formats store them, and the CRC-32 of ZIP and ARJ.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kro_test {

void put16(std::string& out, unsigned value);
void put32(std::string& out, uint32_t value);
// Overwrites the field at `at`, which `out` already holds.
void set16(std::string& out, size_t at, unsigned value);
void set32(std::string& out, size_t at, uint32_t value);

// CRC-32 with the reflected polynomial 0xEDB88320.
uint32_t crc32_of(const std::string& bytes);

} // namespace kro_test
