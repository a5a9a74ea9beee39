#pragma once
// Far memory: the text video RAM at B800h and B000h and the BIOS data
// area byte 0040h:0065h (the mode-control value of the current mode).

#include <cstddef>
#include <cstdint>

namespace pc {

constexpr uint16_t colour_video_segment = 0xB800;
constexpr uint16_t mono_video_segment = 0xB000;
constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t bios_mode_control_offset = 0x0065;
constexpr size_t video_ram_size = 0x4000;

// Byte access by segment:offset. Only the areas above exist; reads
// elsewhere give 0 and writes elsewhere go nowhere.
uint8_t peekb(uint16_t segment, uint16_t offset);
void pokeb(uint16_t segment, uint16_t offset, uint8_t value);

// Block copies, as the program's block moves did.
void far_read(uint16_t segment, uint16_t offset, void* dest, size_t count);
void far_write(uint16_t segment, uint16_t offset, const void* src, size_t count);

// Called after a far_write or pokeb changed video RAM (not for writes the
// console makes itself through console_video_ram()), so the console can
// repaint what a region restore put back.
using VideoWriteObserver = void (*)(uint16_t segment, uint16_t offset, size_t count);
void set_video_write_observer(VideoWriteObserver observer);

// Direct access for the console, which keeps the screen up to date.
uint8_t* video_ram(uint16_t segment);

} // namespace pc
