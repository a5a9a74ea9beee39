#pragma once
// The local console of the BBS machine. Everything the program writes
// locally (its console text and what a DOS program wrote to plain standard
// output alike) comes here. It keeps the 80x25 video RAM and the BIOS
// cursor up to date as it writes (CR, LF with scrolling, BEL, BS, wrap at
// column 80), so region save and restore and int 10h get/set cursor act on
// what was shown. On the host it writes to standard output, or to standard
// error when a caller link owns standard output, or nowhere when the link
// owns standard error as well (a getty's line); a terminal gets the text
// attribute as SGR sequences and, under a UTF-8 locale, code page 437 as
// UTF-8 glyphs; anything else gets the bytes alone.

#include <cstddef>
#include <cstdint>

namespace console {

// Writes `count` bytes at the cursor in the current attribute.
void write(const char* text, size_t count);
void puts(const char* text); // the same for a NUL-terminated text

// The attribute the console writes in: bits 0-3 foreground and bright,
// bit 7 blink. The background (bits 4-6) of written cells is not changed.
void set_attribute(uint8_t attribute);
uint8_t attribute();

// The host descriptor the console writes to: 1, 2, or /dev/null's when the
// caller's link holds both of them.
int output_fd();

// Repaints rows top..bottom (0-based, inclusive) of the terminal from
// video RAM, as after a region restore. Does nothing off a terminal.
void repaint_rows(int top, int bottom);

// Detects the device, terminal and locale afresh (tests call it after
// pc::boot()); or sets them, for tests that capture what a terminal sees.
void reset();
void set_output(int fd, bool is_terminal, bool utf8);

} // namespace console
