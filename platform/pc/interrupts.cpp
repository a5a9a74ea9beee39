#include "platform/pc/interrupts.h"
#include "platform/pc/uart.h"

#include <array>
#include <cstddef>
#include <vector>

#include "platform/pc/machine_internal.h"

namespace pc {

namespace {

constexpr int vector_count = 256;
constexpr int first_irq_vector = 0x08;
// A storm of a level-sensitive line whose handler never clears its source
// must not hang a delivery point: it gets this many deliveries, then the
// main flow goes on and the line is served again at the next point.
constexpr int deliveries_per_point = 16;

struct Hook {
    PollHook hook = nullptr;
    void* priv = nullptr;
};

struct InterruptState {
    std::array<InterruptHandler, vector_count> vectors{};
    std::array<InterruptHandler, vector_count> boot_vectors{};
    bool interrupt_flag = true;
    bool in_handler = false; // a hardware interrupt handler is running
    bool in_poll = false;    // a poll hook is running
    std::vector<Hook> hooks;
    Regs* serving = nullptr; // registers of the service call under way
};

InterruptState state;
Regs no_call_regs;

// What an unused vector points at: returns at once, as an IRET would.
void default_handler() {}

// The BIOS's catch-all for an IRQ nobody claimed: acknowledge and return.
void default_irq_handler() {
    pic_end_of_interrupt();
}

void deliver_pending() {
    for (int round = 0; round < deliveries_per_point; ++round) {
        if (!state.interrupt_flag || state.in_handler) {
            return;
        }
        int irq = pic_next_deliverable();
        if (irq < 0) {
            return;
        }
        pic_acknowledge(irq);
        InterruptHandler handler = state.vectors[first_irq_vector + irq];
        if (handler == nullptr) {
            continue; // nothing there: the IRQ stays in service, as on the real machine
        }
        // The processor clears IF on entry and IRET restores it.
        state.in_handler = true;
        state.interrupt_flag = false;
        handler();
        state.interrupt_flag = true;
        state.in_handler = false;
    }
}

} // namespace

uint16_t int86(int number, Regs& regs) {
    // What the caller's line holds back leaves before any service runs:
    // the child runner's calls come before every child it starts, and a
    // child may run for minutes.
    flush_links();
    number &= 0xFF;
    CallRecord record;
    record.kind = CallKind::interrupt;
    record.number = static_cast<uint16_t>(number);
    record.ax = regs.ax;
    record.bx = regs.bx;
    record.cx = regs.cx;
    record.dx = regs.dx;
    call_log_record(record);
    InterruptHandler handler = state.vectors[number];
    if (handler != nullptr) {
        Regs* outer = state.serving;
        state.serving = &regs;
        handler();
        state.serving = outer;
    }
    return regs.ax;
}

Regs& service_regs() {
    return state.serving != nullptr ? *state.serving : no_call_regs;
}

InterruptHandler getvect(int number) {
    return state.vectors[number & 0xFF];
}

void setvect(int number, InterruptHandler handler) {
    state.vectors[number & 0xFF] = handler;
}

void set_boot_vector(int number, InterruptHandler handler) {
    state.vectors[number & 0xFF] = handler;
    state.boot_vectors[number & 0xFF] = handler;
}

void vector_address(int number, uint16_t& segment, uint16_t& offset) {
    number &= 0xFF;
    InterruptHandler handler = state.vectors[number];
    if (handler == nullptr) {
        segment = 0;
        offset = 0;
        return;
    }
    if (handler == state.boot_vectors[number]) {
        // The machine's own routines live in the BIOS segment.
        segment = 0xF000;
        offset = static_cast<uint16_t>(0xE000 + number * 4);
        return;
    }
    // A program's handler: somewhere in its code segment.
    segment = 0x1000;
    offset = static_cast<uint16_t>(0x0100 + number * 16);
}

void disable() {
    state.interrupt_flag = false;
}

void enable() {
    state.interrupt_flag = true;
}

bool interrupts_enabled() {
    return state.interrupt_flag;
}

void poll() {
    if (state.in_handler || state.in_poll) {
        return;
    }
    state.in_poll = true;
    // A hook may register another; iterate by index over a stable count.
    std::size_t count = state.hooks.size();
    for (std::size_t i = 0; i < count && i < state.hooks.size(); ++i) {
        Hook hook = state.hooks[i];
        hook.hook(hook.priv);
    }
    state.in_poll = false;
    deliver_pending();
}

void register_poll_hook(PollHook hook, void* priv) {
    if (hook != nullptr) {
        state.hooks.push_back(Hook{hook, priv});
    }
}

void interrupts_reset() {
    state.hooks.clear();
    state.interrupt_flag = true;
    state.in_handler = false;
    state.in_poll = false;
    state.serving = nullptr;
    for (int number = 0; number < vector_count; ++number) {
        bool irq = number >= first_irq_vector && number < first_irq_vector + 8;
        set_boot_vector(number, irq ? default_irq_handler : default_handler);
    }
}

} // namespace pc
