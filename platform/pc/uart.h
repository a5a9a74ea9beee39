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

// Tests attach their own link (the UART does not own it).
void attach_link(int com, HostLink* link);
void detach_link(int com);
HostLink* attached_link(int com);

} // namespace pc
