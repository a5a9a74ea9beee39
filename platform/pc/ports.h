#pragma once
// The I/O port bus. Devices register read and write handlers for a range
// of ports; an access to a port nobody claims reads FFh and writes nowhere.
// Every access is a delivery point for pending hardware interrupts.

#include <cstdint>

namespace pc {

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

using PortRead = uint8_t (*)(uint16_t port, void* priv);
using PortWrite = void (*)(uint16_t port, uint8_t value, void* priv);

// Claims `count` ports from `base`. A later claim of the same ports
// replaces the earlier one. boot() clears the bus and claims the
// machine's own devices again.
void register_ports(uint16_t base, uint16_t count, PortRead read, PortWrite write, void* priv);

} // namespace pc
