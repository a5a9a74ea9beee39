// The DOS, multiplex and system services the program calls, answering as
// the configuration of the machine says.

#include "platform/pc/machine_internal.h"

namespace pc {

namespace {

constexpr uint16_t desqview_signature_cx = 0x4445; // 'D' 'E'
constexpr uint16_t desqview_signature_dx = 0x5351; // 'S' 'Q'

// int 21h
void dos_service() {
    Regs& regs = service_regs();
    switch (regs.ah()) {
    case 0x2B: // set date; DESQview answers its signature instead of DOS
        if (regs.al() == 0x01 && regs.cx == desqview_signature_cx &&
            regs.dx == desqview_signature_dx && config().desqview_present) {
            regs.set_al(0x00);
            regs.bx = config().desqview_version;
        } else {
            // The host's clock is not the program's to set: DOS refuses.
            regs.set_al(0xFF);
        }
        break;
    case 0x30: // get DOS version
        regs.set_al(config().dos_major);
        regs.set_ah(config().dos_minor);
        regs.bx = 0;
        regs.cx = 0;
        break;
    case 0x35: { // get interrupt vector AL into ES:BX
        uint16_t segment = 0;
        uint16_t offset = 0;
        vector_address(regs.al(), segment, offset);
        regs.es = segment;
        regs.bx = offset;
        break;
    }
    default:
        break;
    }
}

// True when the 1600h answer says enhanced-mode Windows runs: the signed
// remainder of AX / 256 is above 1.
bool windows_enhanced() {
    auto ax = static_cast<int16_t>(config().windows_1600_ax);
    return ax % 256 > 1;
}

// int 2Fh
void multiplex_service() {
    Regs& regs = service_regs();
    if (regs.ax == 0x1600) { // enhanced-mode Windows installation check
        regs.ax = config().windows_1600_ax;
    } else if (regs.ax == 0x1680) { // release the time slice
        if (windows_enhanced()) {
            regs.set_al(0x00);
        }
    }
}

// int 15h: the DESQview stack switches and pause are accepted and do
// nothing here; the host schedules the program itself.
void system_service() {}

} // namespace

void services_install() {
    set_boot_vector(0x15, system_service);
    set_boot_vector(0x21, dos_service);
    set_boot_vector(0x2F, multiplex_service);
}

} // namespace pc
