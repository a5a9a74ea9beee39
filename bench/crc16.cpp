/*
 * Computes a CRC-16 one byte at a time from a table of 256 entries that is built on the first
 * call. The value returned for one piece is the start value for the next.
 */
#include "bench/crc16.h"

#include <array>
#include <cstdint>

namespace bench {

namespace {

const std::array<uint16_t, 256>& crc16_table() {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> out{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            unsigned crc = byte;
            for (int bit = 0; bit < 8; ++bit) {
                // The low bit goes first, so the register shifts right. Entry 0 stays 0, and entry
                // 1 becomes 0xC0C1 after its eight steps.
                crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
            }
            out[byte] = static_cast<uint16_t>(crc);
        }
        return out;
    }();
    return table;
}

} // namespace

unsigned crc16_update(unsigned crc, const char* data, size_t length) {
    const auto& table = crc16_table();
    for (size_t i = 0; i < length; ++i) {
        crc = (crc >> 8) ^ table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF];
    }
    return crc & 0xFFFF;
}

} // namespace bench
