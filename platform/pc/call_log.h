#pragma once
// A record of everything the program asked of the machine, switched on by
// a test so that it can assert the exact sequence a routine prescribes.

#include <cstdint>
#include <vector>

namespace pc {

enum class CallKind : uint8_t { interrupt, port_read, port_write };

struct CallRecord {
    CallKind kind = CallKind::interrupt;
    uint16_t number = 0; // interrupt number or port
    uint16_t ax = 0;     // interrupt: AX, BX, CX, DX as called
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint8_t value = 0; // port: the byte read or written
};

void call_log_enable(bool on);
void call_log_clear();
const std::vector<CallRecord>& call_log();

} // namespace pc
