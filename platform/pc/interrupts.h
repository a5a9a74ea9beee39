#pragma once
// Software interrupts, the vector table and the interrupt flag.
// C++ functions stand where the DOS program had INT instructions and far
// pointers to interrupt service routines.

#include <cstdint>

namespace pc {

// The register record of an int86-style call. Byte halves through the
// accessors, as the union of a DOS compiler's REGS gave them.
struct Regs {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint16_t si = 0;
    uint16_t di = 0;
    uint16_t es = 0;
    uint16_t flags = 0; // bit 0: carry

    uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx & 0xFF); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
};

// An interrupt service routine: what a vector points at.
using InterruptHandler = void (*)();

// Issues software interrupt `number` with `regs` in and out, as int86 did.
// The call is dispatched through the vector table: a vector that still
// holds the machine's own service answers as the BIOS or DOS would; a
// vector a program replaced runs that handler; a null vector (0000h:0000h)
// does nothing. Returns AX after the call.
uint16_t int86(int number, Regs& regs);

// Vector table of 256 entries. Every entry starts at a harmless default
// handler (or the built-in service of 10h, 15h, 21h, 2Fh), never null
// unless the configuration or a test makes it so.
InterruptHandler getvect(int number);
void setvect(int number, InterruptHandler handler);

// The segment:offset that DOS (int 21h AH=35h) reports for a vector:
// 0000h:0000h for null, a fixed non-zero address otherwise.
void vector_address(int number, uint16_t& segment, uint16_t& offset);

// The interrupt flag (CLI/STI).
void disable();
void enable();
bool interrupts_enabled();

// Gives pending hardware interrupts their chance to be delivered, as the
// end of any instruction of the main flow would. Port accesses poll too.
// Never delivers while a handler runs.
void poll();

// Devices that take input from the host (a UART's link) register a hook
// that runs at every delivery point, before pending interrupts are
// delivered. boot() clears the hooks before the devices register again.
using PollHook = void (*)(void* priv);
void register_poll_hook(PollHook hook, void* priv);

} // namespace pc
