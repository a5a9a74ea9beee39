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

namespace pc {

// The value the program last wrote to the CGA mode-control port 3D8h (the
// BIOS's value for the mode after a mode set).
uint8_t cga_mode_control();

// Counts int 10h AH=02h calls that moved the active page's cursor, so the
// console can tell when a program put the cursor somewhere else.
uint32_t bios_cursor_set_count();

} // namespace pc
