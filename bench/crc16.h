#pragma once
// The CRC-16 of LZH, ZOO and ARC (polynomial 0xA001, reflected, starting
// at 0), carried on across pieces so that a large member's bytes need not
// be held at once.

#include <cstddef>

namespace bench {

// `crc` carried on over `data`; start with 0.
unsigned crc16_update(unsigned crc, const char* data, size_t length);

} // namespace bench
