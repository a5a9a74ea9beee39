/*
 * Sends each port access through a flat table to the handler that claimed the port, logging the
 * access and polling for interrupts before and after it.
 */
#include "platform/pc/ports.h"

#include <array>

#include "platform/pc/machine_internal.h"

namespace pc {

namespace {

struct PortClaim {
    PortRead read = nullptr;
    PortWrite write = nullptr;
    void* priv = nullptr;
};

// One claim per port of the 64K space; a port nobody claims floats high.
std::array<PortClaim, 0x10000> port_claims;

} // namespace

void register_ports(uint16_t base, uint16_t count, PortRead read, PortWrite write, void* priv) {
    // The 32-bit counter lets a range reach FFFFh without wrapping round; ports beyond that are
    // dropped.
    for (uint32_t port = base; port < static_cast<uint32_t>(base) + count && port < 0x10000;
         ++port) {
        port_claims[port] = PortClaim{read, write, priv};
    }
}

uint8_t inportb(uint16_t port) {
    poll();
    const PortClaim& claim = port_claims[port];
    uint8_t value = claim.read != nullptr ? claim.read(port, claim.priv) : 0xFF;
    CallRecord record;
    record.kind = CallKind::port_read;
    record.number = port;
    record.value = value;
    call_log_record(record);
    // Gives an interrupt raised by the access its chance; the value is already fixed, so a handler
    // run here cannot change it.
    poll();
    return value;
}

void outportb(uint16_t port, uint8_t value) {
    poll();
    CallRecord record;
    record.kind = CallKind::port_write;
    record.number = port;
    record.value = value;
    call_log_record(record);
    const PortClaim& claim = port_claims[port];
    if (claim.write != nullptr) {
        claim.write(port, value, claim.priv);
    }
    poll();
}

void ports_reset() {
    port_claims.fill(PortClaim{});
}

} // namespace pc
