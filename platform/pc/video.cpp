#include "platform/pc/video.h"

#include <array>
#include <cstring>

#include "platform/pc/machine_internal.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"

namespace pc {

namespace {

constexpr int page_count = 8;
constexpr uint16_t cga_mode_control_port = 0x3D8;
constexpr uint16_t cga_status_port = 0x3DA;
constexpr uint16_t mda_status_port = 0x3BA;
constexpr uint8_t status_retrace = 0x08;        // vertical retrace under way
constexpr uint8_t status_display_enable = 0x01; // no display output (retrace or border)
// The retrace shows up on every fourth read of the status port, so that a
// wait for it always ends, after a number of reads a test can predict.
constexpr unsigned retrace_period_reads = 4;
constexpr uint16_t colour_cursor_shape = 0x0607;
constexpr uint16_t mono_cursor_shape = 0x0B0C;

struct Cursor {
    uint8_t row = 0;
    uint8_t column = 0;
};

struct VideoState {
    uint8_t mode = 3;
    uint8_t page = 0;
    std::array<Cursor, page_count> cursors{};
    uint16_t cursor_shape = colour_cursor_shape;
    bool access_enabled = true;
    uint8_t cga_mode_control = 0; // last value written to 3D8h
    unsigned status_reads = 0;    // reads of the status port since boot
    uint32_t cursor_sets = 0;     // int 10h AH=02h calls on the active page
};

VideoState video;

uint8_t read_status(uint16_t, void*) {
    ++video.status_reads;
    bool retrace = video.status_reads % retrace_period_reads == 0;
    return retrace ? static_cast<uint8_t>(status_retrace | status_display_enable) : 0x00;
}

void write_mode_control(uint16_t, uint8_t value, void*) {
    video.cga_mode_control = value;
}

uint16_t mode_segment(uint8_t mode) {
    return mode == 7 ? mono_video_segment : colour_video_segment;
}

uint8_t mode_columns(uint8_t mode) {
    switch (mode) {
    case 0x00:
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x13:
        return 40;
    default:
        return 80;
    }
}

void clear_screen(uint8_t mode) {
    uint8_t* ram = video_ram(mode_segment(mode));
    for (size_t i = 0; i + 1 < video_ram_size; i += 2) {
        ram[i] = ' ';
        ram[i + 1] = 0x07;
    }
}

void enter_mode(uint8_t mode, bool clear) {
    video.mode = mode;
    video.page = 0;
    video.cursors.fill(Cursor{});
    video.cursor_shape = mode == 7 ? mono_cursor_shape : colour_cursor_shape;
    uint8_t control = mode_control_value(mode);
    pokeb(bios_data_segment, bios_mode_control_offset, control);
    video.cga_mode_control = control;
    if (clear) {
        clear_screen(mode);
    }
}

// int 10h: one case per BIOS function the program calls.
void video_service() {
    Regs& regs = service_regs();
    switch (regs.ah()) {
    case 0x00: { // set video mode; AL bit 7 keeps the screen
        uint8_t mode = regs.al() & 0x7F;
        if (mode == 3 && !config().mode3_settable) {
            break;
        }
        enter_mode(mode, (regs.al() & 0x80) == 0);
        break;
    }
    case 0x02: { // set cursor position
        uint8_t page = regs.bh() & (page_count - 1);
        video.cursors[page] = Cursor{regs.dh(), regs.dl()};
        if (page == video.page) {
            ++video.cursor_sets;
        }
        break;
    }
    case 0x03: { // get cursor position and shape
        const Cursor& cursor = video.cursors[regs.bh() & (page_count - 1)];
        regs.set_dh(cursor.row);
        regs.set_dl(cursor.column);
        regs.cx = video.cursor_shape;
        break;
    }
    case 0x05: // select active display page
        video.page = regs.al() & (page_count - 1);
        break;
    case 0x0F: // get video mode
        regs.set_al(video.mode);
        regs.set_ah(mode_columns(video.mode));
        regs.set_bh(video.page);
        break;
    case 0x12: // alternate function select
        if (regs.bl() == 0x32) {
            if (regs.al() <= 1) {
                video.access_enabled = regs.al() == 0;
                regs.set_al(0x12);
            }
        }
        break;
    default:
        break;
    }
}

} // namespace

uint8_t mode_control_value(uint8_t mode) {
    // The CGA mode-control register values the BIOS uses for modes 0..7.
    static constexpr uint8_t table[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
    return mode < 8 ? table[mode] : 0x29;
}

void cga_set_mode_control(uint8_t value) {
    video.cga_mode_control = value;
}

uint8_t video_mode() {
    return video.mode;
}

uint8_t active_page() {
    return video.page;
}

void bios_cursor(uint8_t& row, uint8_t& column) {
    row = video.cursors[video.page].row;
    column = video.cursors[video.page].column;
}

void set_bios_cursor(uint8_t row, uint8_t column) {
    video.cursors[video.page] = Cursor{row, column};
}

bool video_access_enabled() {
    return video.access_enabled;
}

uint8_t cga_mode_control() {
    return video.cga_mode_control;
}

uint32_t bios_cursor_set_count() {
    return video.cursor_sets;
}

void video_reset(uint8_t start_mode) {
    video = VideoState{};
    register_ports(cga_mode_control_port, 1, nullptr, write_mode_control, nullptr);
    register_ports(cga_status_port, 1, read_status, nullptr, nullptr);
    register_ports(mda_status_port, 1, read_status, nullptr, nullptr);
    set_boot_vector(0x10, video_service);
    enter_mode(start_mode, true);
}

} // namespace pc
