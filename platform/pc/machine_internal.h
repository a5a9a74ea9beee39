#pragma once
// What the parts of the virtual PC share among themselves and nobody else
// needs: their resets for boot(), the register record of the service call
// being answered, and the PIC's side of interrupt delivery.

#include <cstdint>

#include "platform/pc/call_log.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace pc {

void call_log_reset();
void call_log_record(const CallRecord& record);
bool call_log_on();

void ports_reset();
void pic_reset();
void memory_reset();
void video_reset(uint8_t start_mode);
void interrupts_reset();

// The built-in services install themselves on their vectors at boot.
void services_install();

// The registers of the int86 call whose service is running. Only valid
// inside a built-in service handler.
Regs& service_regs();

// The vector table as it stood after boot, so that vector_address() can
// tell the machine's own routines from a program's.
void set_boot_vector(int number, InterruptHandler handler);

// The highest-priority IRQ that may be delivered now (ignoring the
// interrupt flag), or -1. Delivering it sets its in-service bit.
int pic_next_deliverable();
void pic_acknowledge(int irq);
void pic_end_of_interrupt(); // non-specific EOI, as 20h to port 20h

// Mode-control value the BIOS keeps for a mode (written to 3D8h and to
// 0040h:0065h).
uint8_t mode_control_value(uint8_t mode);
void cga_set_mode_control(uint8_t value);

} // namespace pc
