#pragma once
// The 8250 UARTs of the machine, one at each base the serial driver knows:
// COM1 3F8h (IRQ4), COM2 2F8h and COM3..COM8 3220h, 3228h, 4220h, 4228h,
// 5220h, 5228h (all IRQ3). Full register set: RBR/THR and the divisor
// latch under LCR bit 7, IER, IIR (receive data before transmit empty),
// LCR, MCR (OUT2 gates the IRQ line), LSR (THRE, data ready), MSR (DCD).

#include <cstdint>

#include "platform/pc/host_link.h"

namespace pc {

// Called by boot(): every UART gets its power-on register values, its
// ports on the bus and its poll hook; links are detached.
void uart_boot();

constexpr int com_port_count = 8;
uint16_t uart_base(int com); // com 1..8
int uart_irq(int com);       // 4 for COM1, 3 for the others

// Attaches the link that KROSCAN_COMn names to COM n. Unset: nothing is
// attached (carrier down, bytes go nowhere) and the result is 0. A link
// that cannot be opened gives -1 with errno set. Idempotent.
int attach_com_link(int com);

// The rate the host line of COM n runs at while the program's divisor is
// the one this rate gives. The UART's clock is 115200 bit/s and the
// program keeps its rate in 16 bits, so a line locked at 115200 or faster
// reaches the UART as divisor 1 (a rate of 65535) or 2 (115200's low 16
// bits); the host line is told the rate in full. 0: the divisor's rate.
void set_line_rate(int com, uint32_t rate_bps);
// The divisor a rate gives, as the serial driver computes it from a
// 16-bit rate: the rate cut to 65535, 115200 over it, at least 1.
uint16_t divisor_for_rate(uint32_t rate_bps);

// Sends what every attached link holds back. Runs before every BIOS or
// DOS service call (the child runner's calls before a child starts).
void flush_links();
// Sends what they hold and closes the links attach_com_link opened (a tty
// gets back the settings it had); runs at the end of the process.
void close_links();

// Tests attach their own link (the UART does not own it).
void attach_link(int com, HostLink* link);
void detach_link(int com);
HostLink* attached_link(int com);

} // namespace pc
