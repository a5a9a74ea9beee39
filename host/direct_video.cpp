/*
 * Copies rectangles of the 80-column text screen between video memory and a caller's buffer.
 * init_direct_video settles the text mode and display page, then leaves the segment and the
 * transfer method in two globals that each later save or restore reads. Both copies go row by row
 * between begin_transfer and end_transfer, which do nothing while video_direct is nonzero.
 */
#include "host/direct_video.h"

#include <cstddef>

#include "platform/pc/interrupts.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"

uint16_t video_segment = 0xB800;
uint16_t video_direct = 1;

namespace {

constexpr uint16_t cga_status_port = 0x3DA;
constexpr uint8_t status_vertical_retrace = 0x08;
constexpr uint16_t cga_mode_control_port = 0x3D8;
constexpr uint8_t mode_control_display_off = 0x25; // 80x25 text, video off, blink
constexpr size_t bytes_per_row = 160;

uint8_t get_video_mode() {
    pc::Regs regs;
    regs.ax = 0x0F00;
    pc::int86(0x10, regs);
    return regs.al();
}

bool is_80_column_text(uint8_t mode) {
    return mode == 2 || mode == 3 || mode == 7;
}

// Snow on a CGA comes from the processor and the display reading video
// RAM at once: start in the retrace and keep the display dark meanwhile.
void begin_transfer() {
    if (video_direct != 0) {
        return;
    }
    while ((pc::inportb(cga_status_port) & status_vertical_retrace) == 0) {
    }
    pc::outportb(cga_mode_control_port, mode_control_display_off);
}

void end_transfer() {
    if (video_direct != 0) {
        return;
    }
    // The mode control register cannot be read back, so the value to restore comes from the BIOS's
    // copy in its data area.
    pc::outportb(cga_mode_control_port,
                 pc::peekb(pc::bios_data_segment, pc::bios_mode_control_offset));
}

size_t cell_offset(int row, int column) {
    // The 162 removes one row and one cell, as both count from 1: (1, 1) gives 0 and (25, 80)
    // gives 4000 + 160 - 162 = 3998.
    return static_cast<size_t>(row * 160 + column * 2 - 162);
}

} // namespace

void init_direct_video() {
    if (!is_80_column_text(get_video_mode())) {
        pc::Regs regs;
        regs.ax = 0x0003; // set mode 3
        pc::int86(0x10, regs);
    }
    pc::Regs page;
    // cell_offset adds no page base, so its offsets fit page 0 only.
    page.ax = 0x0500; // select display page 0
    pc::int86(0x10, page);

    uint8_t mode = get_video_mode();
    if (mode == 2 || mode == 3) {
        return;
    }
    if (get_video_mode() == 7) {
        video_segment = 0xB000;
        return;
    }
    video_direct = 0;
}

void save_screen_region(int top, int left, int bottom, int right, uint8_t* buffer) {
    size_t offset = cell_offset(top, left);
    size_t row_length = static_cast<size_t>(right - left + 1) * 2;
    begin_transfer();
    for (int row = top; row <= bottom; ++row) {
        pc::far_read(video_segment, static_cast<uint16_t>(offset), buffer, row_length);
        buffer += row_length;
        // Steps a whole screen row even for a narrower region: columns 11 to 20 copy 20 bytes but
        // advance 160.
        offset += bytes_per_row;
    }
    end_transfer();
}

void restore_screen_region(int top, int left, int bottom, int right, const uint8_t* buffer) {
    size_t offset = cell_offset(top, left);
    size_t row_length = static_cast<size_t>(right - left + 1) * 2;
    begin_transfer();
    for (int row = top; row <= bottom; ++row) {
        pc::far_write(video_segment, static_cast<uint16_t>(offset), buffer, row_length);
        buffer += row_length;
        offset += bytes_per_row;
    }
    end_transfer();
}

void reset_direct_video() {
    video_segment = 0xB800;
    video_direct = 1;
}
