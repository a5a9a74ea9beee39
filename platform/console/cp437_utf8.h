#pragma once
// Code page 437, the PC's character set, as UTF-8 for a host terminal.

#include <cstddef>
#include <cstdint>

namespace console {

// Writes the UTF-8 form of `byte` (80h-FFh as their code page 437 glyphs,
// everything below as itself) to `out`, which has room for 3 bytes.
// Returns the number of bytes written (1 to 3).
size_t cp437_to_utf8(uint8_t byte, char* out);

} // namespace console
