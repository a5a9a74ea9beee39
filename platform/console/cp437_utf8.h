#pragma once
// Code page 437, the PC's character set, as UTF-8 for a host terminal.

#include <cstddef>
#include <cstdint>

namespace console {

// Writes the UTF-8 form of `byte` (80h-FFh as their code page 437 glyphs,
// everything below as itself) to `out`, which has room for 3 bytes.
// Returns the number of bytes written (1 to 3).
size_t cp437_to_utf8(uint8_t byte, char* out);

// Writes the UTF-8 form of the glyph the PC shows for a control byte
// (00h-1Fh and 7Fh: the faces, suits, arrows and the house) to `out`,
// which has room for 3 bytes; 00h shows as a blank. Any other byte is
// written as `cp437_to_utf8` writes it. Returns the number of bytes.
size_t cp437_glyph_to_utf8(uint8_t byte, char* out);

} // namespace console
