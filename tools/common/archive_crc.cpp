/*
 * Computes CRC-32 and CRC-16 a byte at a time from two tables built at compile time. The `_of`
 * functions cut a range to the bytes there are and pass it to the `_update` functions, which can
 * also be chained over successive pieces.
 */
#include "tools/common/archive_crc.h"

#include <array>

namespace tools {

namespace {

// Entry 128 shows the steps: seven shifts bring it to 1, and the eighth drops that bit and leaves
// the polynomial itself.
template <typename Word, Word polynomial>
constexpr std::array<Word, 256> reflected_table() {
    std::array<Word, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        Word value = static_cast<Word>(i);
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1U) != 0 ? static_cast<Word>((value >> 1) ^ polynomial)
                                      : static_cast<Word>(value >> 1);
        }
        table[i] = value;
    }
    return table;
}

constexpr auto crc32_table = reflected_table<uint32_t, 0xedb88320U>();
constexpr auto crc16_table = reflected_table<uint16_t, 0xa001U>();

// The part of [at, at + count) that lies inside `bytes`.
size_t within(const std::string& bytes, size_t at, size_t count) {
    // Comparing with what is left avoids adding `at` and `count`, which could wrap. With 10 bytes,
    // at 8 and count 5 give 2.
    if (at >= bytes.size()) {
        return 0;
    }
    return count < bytes.size() - at ? count : bytes.size() - at;
}

} // namespace

// The inversion on entry undoes the one on exit of the call before, so chained pieces give the
// checksum of the whole.
uint32_t crc32_update(uint32_t crc, const char* bytes, size_t size) {
    crc ^= 0xffffffffU;
    for (size_t i = 0; i < size; ++i) {
        crc = (crc >> 8) ^ crc32_table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xffU];
    }
    return crc ^ 0xffffffffU;
}

uint16_t crc16_update(uint16_t crc, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        crc = static_cast<uint16_t>(
            (crc >> 8) ^ crc16_table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xffU]);
    }
    return crc;
}

uint32_t crc32_of(const std::string& bytes, size_t at, size_t count) {
    return crc32_update(0, bytes.data() + (at < bytes.size() ? at : 0), within(bytes, at, count));
}

uint16_t crc16_of(const std::string& bytes, size_t at, size_t count) {
    return crc16_update(0, bytes.data() + (at < bytes.size() ? at : 0), within(bytes, at, count));
}

} // namespace tools
