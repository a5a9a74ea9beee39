/*
 * Turns segment:offset pairs into 20-bit linear addresses and backs two video buffers and one BIOS
 * byte with storage. Byte and block accesses share one lookup, whose null result marks an address
 * with nothing behind it. Writes that reach video RAM are reported to a single optional observer
 * once the bytes are stored.
 */
#include "platform/pc/memory.h"

#include <array>
#include <cstring>

#include "platform/pc/machine_internal.h"

namespace pc {

namespace {

constexpr uint32_t colour_base = static_cast<uint32_t>(colour_video_segment) << 4;
constexpr uint32_t mono_base = static_cast<uint32_t>(mono_video_segment) << 4;
constexpr uint32_t mode_control_address =
    (static_cast<uint32_t>(bios_data_segment) << 4) + bios_mode_control_offset;

struct Memory {
    std::array<uint8_t, video_ram_size> colour{}; // B800h
    std::array<uint8_t, video_ram_size> mono{};   // B000h
    uint8_t mode_control = 0;                     // 0040h:0065h
    VideoWriteObserver observer = nullptr;
};

Memory memory;

// The mask wraps at 1 MB: FFFFh:0010h gives 100000h, which becomes 0. Different pairs can name the
// same byte, as B800h:0010h and B801h:0000h do.
uint32_t linear(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}

// The byte behind a linear address, or null where the machine has nothing.
uint8_t* byte_at(uint32_t address) {
    if (address >= colour_base && address < colour_base + video_ram_size) {
        return &memory.colour[address - colour_base];
    }
    if (address >= mono_base && address < mono_base + video_ram_size) {
        return &memory.mono[address - mono_base];
    }
    if (address == mode_control_address) {
        return &memory.mode_control;
    }
    return nullptr;
}

bool is_video(uint32_t address) {
    return (address >= colour_base && address < colour_base + video_ram_size) ||
           (address >= mono_base && address < mono_base + video_ram_size);
}

} // namespace

uint8_t peekb(uint16_t segment, uint16_t offset) {
    uint8_t* byte = byte_at(linear(segment, offset));
    return byte != nullptr ? *byte : 0;
}

void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
    uint32_t address = linear(segment, offset);
    uint8_t* byte = byte_at(address);
    if (byte == nullptr) {
        return;
    }
    *byte = value;
    // The mode-control byte is stored too, but a change to it is not reported.
    if (is_video(address) && memory.observer != nullptr) {
        memory.observer(segment, offset, 1);
    }
}

void far_read(uint16_t segment, uint16_t offset, void* dest, size_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    uint32_t address = linear(segment, offset);
    for (size_t i = 0; i < count; ++i) {
        // Steps through linear addresses, so a block that passes offset FFFFh runs on into the
        // following memory instead of wrapping to the start of its segment.
        uint8_t* byte = byte_at((address + i) & 0xFFFFF);
        out[i] = byte != nullptr ? *byte : 0;
    }
}

void far_write(uint16_t segment, uint16_t offset, const void* src, size_t count) {
    const auto* in = static_cast<const uint8_t*>(src);
    uint32_t address = linear(segment, offset);
    bool touched_video = false;
    for (size_t i = 0; i < count; ++i) {
        uint32_t at = (address + i) & 0xFFFFF;
        uint8_t* byte = byte_at(at);
        if (byte != nullptr) {
            *byte = in[i];
            touched_video = touched_video || is_video(at);
        }
    }
    // One call covers the block, with the caller's own start and count, even if only part of it
    // fell in video RAM.
    if (touched_video && memory.observer != nullptr) {
        memory.observer(segment, offset, count);
    }
}

void set_video_write_observer(VideoWriteObserver observer) {
    memory.observer = observer;
}

// Compares the segment itself, not the linear address, so an alias such as B801h gets null.
uint8_t* video_ram(uint16_t segment) {
    if (segment == colour_video_segment) {
        return memory.colour.data();
    }
    if (segment == mono_video_segment) {
        return memory.mono.data();
    }
    return nullptr;
}

void memory_reset() {
    memory.colour.fill(0);
    memory.mono.fill(0);
    memory.mode_control = 0;
    // Whoever wants write notices has to register after this reset.
    memory.observer = nullptr;
}

} // namespace pc
