/*
 * Raises interrupt lines on the emulated controller and checks when, how often and in what order
 * their handlers run. The fixture boots the machine, resets the shared record and then installs
 * two handlers. These note the state on entry, lower their line and acknowledge the interrupt,
 * unless a test switches one of these steps off. A raised line is served only at a delivery point,
 * such as a poll or a port access, so tests raise first, pass such a point and then read the
 * record.
 */
#include <gtest/gtest.h>

#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"

namespace {

// What the handlers saw, reset by every test.
struct Seen {
    int irq3 = 0;
    int irq4 = 0;
    int depth = 0;
    int max_depth = 0;
    uint8_t isr_on_entry = 0;
    bool if_on_entry = true;
    bool send_eoi = true;
    bool lower_line = true;
    bool raise_irq3_inside = false;
};
Seen seen;

void enter() {
    ++seen.depth;
    if (seen.depth > seen.max_depth) {
        seen.max_depth = seen.depth;
    }
    seen.isr_on_entry = pc::pic_in_service();
    seen.if_on_entry = pc::interrupts_enabled();
}

// The acknowledgement goes out while depth still counts this handler, so a delivery nested inside
// that port write would show up as a max_depth of 2.
void leave() {
    if (seen.send_eoi) {
        pc::outportb(0x20, 0x20);
    }
    --seen.depth;
}

void irq4_handler() {
    enter();
    ++seen.irq4;
    // The line is level-sensitive: left raised, it would be served again after the
    // acknowledgement.
    if (seen.lower_line) {
        pc::pic_set_irq_line(4, false);
    }
    if (seen.raise_irq3_inside) {
        pc::pic_set_irq_line(3, true);
        pc::inportb(0x21); // a delivery point, but inside a handler
        pc::poll();
    }
    leave();
}

void irq3_handler() {
    enter();
    ++seen.irq3;
    if (seen.lower_line) {
        pc::pic_set_irq_line(3, false);
    }
    leave();
}

class PcPic : public testing::Test {
  protected:
    void SetUp() override {
        pc::boot();
        seen = Seen{};
        // IRQ 3 and 4 arrive at vectors 8 + 3 and 8 + 4. They are set after boot, which puts the
        // machine's own routines back.
        pc::setvect(0x0B, irq3_handler);
        pc::setvect(0x0C, irq4_handler);
    }
    static void unmask(int irq) {
        // Clears one mask bit and keeps the others: after boot, unmask(4) turns 0x18 into 0x08.
        pc::outportb(0x21, static_cast<uint8_t>(pc::inportb(0x21) & ~(1u << irq)));
    }
};

TEST_F(PcPic, BootMasksTheSerialIrqs) {
    EXPECT_EQ(pc::pic_mask(), 0x18);
    EXPECT_EQ(pc::inportb(0x21), 0x18);
    EXPECT_EQ(pc::pic_in_service(), 0);
    EXPECT_EQ(pc::pic_requests(), 0);
}

TEST_F(PcPic, MaskedLineWaitsUntilUnmasked) {
    pc::pic_set_irq_line(4, true);
    pc::poll();
    pc::inportb(0x80);
    EXPECT_EQ(seen.irq4, 0);
    EXPECT_EQ(pc::pic_requests(), 0x10);
    unmask(4); // the write itself is the delivery point
    EXPECT_EQ(seen.irq4, 1);
    EXPECT_EQ(seen.isr_on_entry, 0x10);
    EXPECT_FALSE(seen.if_on_entry);
    EXPECT_TRUE(pc::interrupts_enabled());
    EXPECT_EQ(pc::pic_in_service(), 0);
}

TEST_F(PcPic, InterruptFlagHoldsDeliveryBack) {
    unmask(4);
    pc::disable();
    pc::pic_set_irq_line(4, true);
    pc::poll();
    pc::inportb(0x80);
    EXPECT_EQ(seen.irq4, 0);
    pc::enable();
    EXPECT_EQ(seen.irq4, 0); // not before the next delivery point
    pc::poll();
    EXPECT_EQ(seen.irq4, 1);
}

TEST_F(PcPic, InServiceLineIsNotDeliveredAgainUntilEoi) {
    seen.send_eoi = false;
    seen.lower_line = false;
    unmask(4);
    pc::pic_set_irq_line(4, true);
    pc::poll();
    pc::poll();
    EXPECT_EQ(seen.irq4, 1);
    EXPECT_EQ(pc::pic_in_service(), 0x10);
    pc::outportb(0x20, 0x20);
    EXPECT_EQ(seen.irq4, 2); // level-sensitive: still raised, so served again
}

TEST_F(PcPic, HigherPriorityInServiceBlocksLowerOnly) {
    seen.send_eoi = false;
    unmask(3);
    unmask(4);
    pc::pic_set_irq_line(3, true);
    pc::poll();
    EXPECT_EQ(seen.irq3, 1);
    pc::pic_set_irq_line(4, true);
    pc::poll();
    EXPECT_EQ(seen.irq4, 0); // IRQ3 in service outranks IRQ4
    // IRQ3's handler sent no acknowledgement, so the test does. The port write is itself a
    // delivery point, and the waiting IRQ4 runs within it.
    pc::outportb(0x20, 0x20);
    EXPECT_EQ(seen.irq4, 1);
    EXPECT_EQ(pc::pic_in_service(), 0x10);
    pc::pic_set_irq_line(3, true);
    pc::poll();
    EXPECT_EQ(seen.irq3, 2); // IRQ3 outranks IRQ4 in service
    EXPECT_EQ(pc::pic_in_service(), 0x18);
    pc::outportb(0x20, 0x20); // clears the highest in service: IRQ3
    EXPECT_EQ(pc::pic_in_service(), 0x10);
    // 0x60 marks an acknowledgement for one named line and the low three bits name it, here 4.
    pc::outportb(0x20, 0x64); // specific EOI for IRQ4
    EXPECT_EQ(pc::pic_in_service(), 0);
}

TEST_F(PcPic, NeverDeliversInsideAHandler) {
    seen.raise_irq3_inside = true;
    unmask(3);
    unmask(4);
    pc::pic_set_irq_line(4, true);
    pc::poll();
    EXPECT_EQ(seen.irq4, 1);
    EXPECT_EQ(seen.irq3, 1); // served once the IRQ4 handler had returned
    EXPECT_EQ(seen.max_depth, 1);
}

TEST_F(PcPic, UnclaimedIrqIsAcknowledgedByTheDefaultHandler) {
    pc::boot(); // vectors back at the machine's own routines
    // Opens all eight lines, so IRQ5 reaches the default routine.
    pc::outportb(0x21, 0x00);
    pc::pic_set_irq_line(5, true);
    pc::poll();
    EXPECT_EQ(pc::pic_in_service(), 0);
}

int hook_runs = 0;
void raising_hook(void*) {
    ++hook_runs;
    pc::pic_set_irq_line(4, true);
}

TEST_F(PcPic, PollHooksRunFirstAndBootClearsThem) {
    hook_runs = 0;
    unmask(4);
    pc::register_poll_hook(raising_hook, nullptr);
    pc::poll();
    // Only a minimum is checked, as the hook may run more than once around one poll.
    EXPECT_GE(hook_runs, 1);
    EXPECT_EQ(seen.irq4, 1); // raised by the hook, delivered at the same point
    pc::boot();
    int before = hook_runs;
    pc::poll();
    pc::inportb(0x80);
    EXPECT_EQ(hook_runs, before);
}

} // namespace
