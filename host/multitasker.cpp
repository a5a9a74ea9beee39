#include "host/multitasker.h"

#include "platform/console/console.h"
#include "platform/pc/interrupts.h"

HostMultitasker host_multitasker = 0;

namespace {

constexpr uint8_t os2_first_major = 10; // OS/2 reports 10 (1.x) or 20 (2.x)

bool int2f_has_handler() {
    pc::Regs regs;
    regs.ax = 0x352F; // get interrupt vector 2Fh
    pc::int86(0x21, regs);
    return regs.es != 0 || regs.bx != 0;
}

void desqview_pause() {
    // The pause runs on DESQview's own stack, never on the program's.
    static constexpr uint16_t calls[] = {0x101A, 0x1000, 0x1025};
    for (uint16_t ax : calls) {
        pc::Regs regs;
        regs.ax = ax;
        pc::int86(0x15, regs);
    }
}

} // namespace

void detect_multitaskers() {
    pc::Regs version;
    version.ax = 0x3000;
    pc::int86(0x21, version);
    if (version.al() >= os2_first_major) {
        host_multitasker |= multitasker_os2;
    }

    // A null vector means nothing answers there: calling it would crash.
    if (int2f_has_handler()) {
        pc::Regs windows;
        windows.ax = 0x1600;
        pc::int86(0x2F, windows);
        // Taken as signed: AH at 80h or above is no enhanced-mode answer.
        auto answer = static_cast<int16_t>(windows.ax);
        if (answer % 256 > 1) {
            host_multitasker |= multitasker_windows;
        }
    }

    pc::Regs desqview;
    desqview.ax = 0x2B01; // set date, with the signature D E S Q
    desqview.cx = 0x4445;
    desqview.dx = 0x5351;
    pc::int86(0x21, desqview);
    if (desqview.al() != 0xFF) {
        host_multitasker |= multitasker_desqview;
    }
}

void release_time_slice() {
    switch (host_multitasker) {
    case multitasker_desqview:
        desqview_pause();
        break;
    case multitasker_windows: {
        pc::Regs regs;
        regs.ax = 0x1680;
        pc::int86(0x2F, regs);
        break;
    }
    case multitasker_os2 | multitasker_desqview:
    case multitasker_os2 | multitasker_windows:
    case multitasker_os2 | multitasker_windows | multitasker_desqview:
        console::puts("Unrecognized multitasker");
        break;
    default: // none, OS/2 alone, DESQview with Windows: nothing to hand back
        break;
    }
}

void reset_multitasker() {
    host_multitasker = 0;
}
