#pragma once
// The virtual PC as a whole: what a test may configure, and the reset that
// gives a fresh machine. Every service and device below answers as plain
// DOS 6 on a colour adapter in text mode 3 unless the configuration says
// otherwise.

#include <cstdint>

namespace pc {

struct PcConfig {
    uint8_t dos_major = 6;              // int 21h AH=30h returns it in AL
    uint8_t dos_minor = 0;              // ... and this in AH
    uint16_t windows_1600_ax = 0x1600;  // AX that int 2Fh AX=1600h returns (unchanged: no Windows)
    bool int2f_vector_null = false;     // vector 2Fh is 0000h:0000h: nothing answers there
    bool desqview_present = false;      // int 21h AX=2B01h CX=4445h DX=5351h answers AL != FFh
    uint16_t desqview_version = 0x0200; // BX of that answer when present
    uint8_t start_video_mode = 3;       // mode int 10h AH=0Fh reports at boot
    bool mode3_settable = true;         // false: int 10h AH=00h AL=03h leaves the mode unchanged
};

// Resets the whole machine: vectors, PIC, UARTs (links detached), video
// state and RAM, BIOS data area, interrupt flag (enabled), call log (off
// and empty). Host links are not opened here.
void boot(const PcConfig& config = PcConfig{});

// The configuration the machine was booted with.
const PcConfig& config();

} // namespace pc
