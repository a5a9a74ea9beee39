#pragma once
// Video BIOS state behind int 10h: mode, active page, cursor, and the
// switch that closes video memory to the processor (AH=12h BL=32h).

#include <cstdint>

namespace pc {

uint8_t video_mode();
uint8_t active_page();

// Cursor of the active page, counted from 0 (row 0..24, column 0..79).
void bios_cursor(uint8_t& row, uint8_t& column);
void set_bios_cursor(uint8_t row, uint8_t column);

// True unless a program switched video access off (int 10h AH=12h BL=32h
// AL=1). While it is off, a child started through the DOS layer writes
// to /dev/null.
bool video_access_enabled();

} // namespace pc
