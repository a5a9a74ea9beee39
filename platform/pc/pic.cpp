#include "platform/pc/pic.h"

#include "platform/pc/machine_internal.h"
#include "platform/pc/ports.h"

namespace pc {

namespace {

constexpr uint16_t pic_command_port = 0x20;
constexpr uint16_t pic_data_port = 0x21;
constexpr uint8_t ocw2_nonspecific_eoi = 0x20;
constexpr uint8_t ocw2_specific_eoi = 0x60; // low three bits name the IRQ
constexpr uint8_t ocw3_marker = 0x08;       // bit 3 set, bit 4 clear
constexpr uint8_t ocw3_read_isr = 0x03;
constexpr uint8_t icw1_marker = 0x10;
// The serial IRQs stay masked until a driver opens its port.
constexpr uint8_t boot_mask = 0x18;

struct Pic {
    uint8_t irr = 0;         // lines raised by the devices
    uint8_t imr = boot_mask; // mask register
    uint8_t isr = 0;         // in service
    bool read_isr = false;   // OCW3 chose the ISR for reads of 20h
    int init_words_left = 0; // ICW2.. still expected at 21h after an ICW1
};

Pic pic;

uint8_t pic_read(uint16_t port, void*) {
    if (port == pic_data_port) {
        return pic.imr;
    }
    return pic.read_isr ? pic.isr : pic.irr;
}

void pic_write(uint16_t port, uint8_t value, void*) {
    if (port == pic_data_port) {
        if (pic.init_words_left > 0) {
            --pic.init_words_left;
            return;
        }
        pic.imr = value;
        return;
    }
    if ((value & icw1_marker) != 0) {
        // Re-initialisation: vector base and mode words follow at 21h; the
        // machine keeps its wiring (IRQ n on vector 08h + n).
        pic.imr = 0;
        pic.isr = 0;
        pic.read_isr = false;
        pic.init_words_left = (value & 0x01) != 0 ? 2 : 1;
        return;
    }
    if ((value & ocw3_marker) != 0) {
        if ((value & 0x02) != 0) {
            pic.read_isr = (value & ocw3_read_isr) == ocw3_read_isr;
        }
        return;
    }
    if (value == ocw2_nonspecific_eoi) {
        pic_end_of_interrupt();
    } else if ((value & 0xF8) == ocw2_specific_eoi) {
        pic.isr = static_cast<uint8_t>(pic.isr & ~(1u << (value & 0x07)));
    }
}

} // namespace

void pic_set_irq_line(int irq, bool raised) {
    if (irq < 0 || irq > 7) {
        return;
    }
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    pic.irr = raised ? static_cast<uint8_t>(pic.irr | bit) : static_cast<uint8_t>(pic.irr & ~bit);
}

uint8_t pic_mask() {
    return pic.imr;
}
uint8_t pic_in_service() {
    return pic.isr;
}
uint8_t pic_requests() {
    return pic.irr;
}

int pic_next_deliverable() {
    for (int irq = 0; irq < 8; ++irq) {
        uint8_t bit = static_cast<uint8_t>(1u << irq);
        if ((pic.isr & bit) != 0) {
            return -1; // this one or a higher priority is being served
        }
        if ((pic.irr & bit) != 0 && (pic.imr & bit) == 0) {
            return irq;
        }
    }
    return -1;
}

void pic_acknowledge(int irq) {
    pic.isr = static_cast<uint8_t>(pic.isr | (1u << irq));
}

void pic_end_of_interrupt() {
    for (int irq = 0; irq < 8; ++irq) {
        uint8_t bit = static_cast<uint8_t>(1u << irq);
        if ((pic.isr & bit) != 0) {
            pic.isr = static_cast<uint8_t>(pic.isr & ~bit);
            return;
        }
    }
}

void pic_reset() {
    pic = Pic{};
    register_ports(pic_command_port, 2, pic_read, pic_write, nullptr);
}

} // namespace pc
