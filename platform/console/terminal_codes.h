#pragma once
// The escape sequences the console sends a host terminal.

#include <cstdint>
#include <string>

namespace console {

// Appends the SGR sequence that shows a PC text attribute: reset, then
// bright (bold), blink, foreground and, when not black, background.
void append_sgr(std::string& out, uint8_t attribute);

// Appends the sequence that moves the cursor up `rows` rows in its column.
void append_cursor_up(std::string& out, int rows);

// Appends the sequence that puts the cursor in a 0-based column of its row.
void append_cursor_column(std::string& out, int column);

} // namespace console
