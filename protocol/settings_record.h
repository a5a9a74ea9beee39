#pragma once
// The settings record at the end of KRO-SCAN.EXE (scanner_home.h): the
// program reads and writes it in its own file, and kro-install writes a
// fresh one behind a new copy or carries over the one an installed copy
// ends with.

#include <cstddef>
#include <cstdint>

namespace protocol {

inline constexpr size_t settings_record_size = 256;

// The record's first bytes; a file that does not end with a record that
// starts so has none.
inline constexpr uint8_t settings_record_marker[4] = {0xF9, 0xFA, 0xF9, 0xFA};

} // namespace protocol
