#pragma once
// Direct access to the text screen in video memory, for saving and
// restoring the whole local screen around a child under DESQview.

#include <cstdint>

extern uint16_t video_segment; // B800h colour, B000h mode 7
extern uint16_t video_direct;  // 0: every transfer waits for the retrace

void init_direct_video();
// Rows and columns count from 1, bounds inclusive; the buffer holds
// (bottom - top + 1) * (right - left + 1) cells of 2 bytes.
void save_screen_region(int top, int left, int bottom, int right, uint8_t* buffer);
void restore_screen_region(int top, int left, int bottom, int right, const uint8_t* buffer);
void reset_direct_video();
