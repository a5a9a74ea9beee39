/*
 * Turns the instance variable's text into a number and that number into the session file's name.
 */
#include "driver/instance.h"

#include <cstdio>

int16_t instance_from_text(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // 16-bit arithmetic, as the value is kept: no overflow on long digits.
    uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Wraps modulo 65536: "70000" ends as 4464, and "40000" becomes -25536 once signed.
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
    }
    if (negative) {
        value = static_cast<uint16_t>(0u - value);
    }
    return static_cast<int16_t>(value);
}

void name_session_file(int16_t instance, char* out, size_t capacity) {
    // Instance 7 gives CHAIN.007; 0, 1 and negative values share CHAIN.TXT.
    if (instance >= 2) {
        std::snprintf(out, capacity, "CHAIN.%03d", instance);
    } else {
        std::snprintf(out, capacity, "CHAIN.TXT");
    }
}
