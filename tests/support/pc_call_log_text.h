#pragma once
// The call log as text, one call per line, so that a failing test shows
// the whole sequence the code made beside the one it had to make.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/call_log.h"

namespace pc_test {

inline std::string interrupt_line(int number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                                  uint16_t dx = 0) {
    char line[64];
    std::snprintf(line, sizeof line, "int %02Xh AX=%04X BX=%04X CX=%04X DX=%04X\n", number, ax, bx,
                  cx, dx);
    return line;
}

inline std::string port_in_line(uint16_t port, uint8_t value) {
    char line[32];
    std::snprintf(line, sizeof line, "in %04Xh=%02X\n", port, value);
    return line;
}

inline std::string port_out_line(uint16_t port, uint8_t value) {
    char line[32];
    std::snprintf(line, sizeof line, "out %04Xh=%02X\n", port, value);
    return line;
}

inline std::string call_log_text() {
    std::string text;
    for (const pc::CallRecord& record : pc::call_log()) {
        switch (record.kind) {
        case pc::CallKind::interrupt:
            text += interrupt_line(record.number, record.ax, record.bx, record.cx, record.dx);
            break;
        case pc::CallKind::port_read:
            text += port_in_line(record.number, record.value);
            break;
        case pc::CallKind::port_write:
            text += port_out_line(record.number, record.value);
            break;
        }
    }
    return text;
}

} // namespace pc_test
