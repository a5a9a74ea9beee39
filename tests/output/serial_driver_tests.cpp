// The serial driver register by register against the virtual PC.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/serial.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "tests/output/serial_fixture.h"

namespace {

using serial_test::port_accesses;
using serial_test::PortAccess;

// Opens, drives and closes serial ports on the virtual PC and compares the exact order of port
// reads and writes with a prescribed list. The two small helpers build the entries of such a list;
// a read carries the value 0 because port_accesses() leaves read values out by default. The call
// log is switched on just before the step under test, so earlier setup does not appear in it.
// Where bytes must arrive or leave, a loopback stands at the other end and pc::poll() gives the
// machine its chance to deliver them and raise interrupts. Tests may leave ports open, since the
// fixture resets the serial table and reboots the machine afterwards.
PortAccess out(uint16_t port, uint8_t value) {
    return {true, port, value};
}
PortAccess in(uint16_t port) {
    return {false, port, 0};
}

class SerialDriver : public serial_test::Machine {};

TEST_F(SerialDriver, Opens8N1OnPort2At19200RegisterByRegister) {
    pc::HostLink* link = attach_loopback(2);
    // IRQ3 arrives at vector 0x0B, that is 8 + 3.
    pc::InterruptHandler before = pc::getvect(0x0B);
    pc::call_log_enable(true);
    SerialPort* port = serial_open(2, 19200, parity_none, 8, 1, 4096, 0);
    pc::call_log_enable(false);
    ASSERT_NE(port, nullptr);
    // The order matters: the chip's interrupts are off while the line is set, and are enabled only
    // after the IRQ is unmasked. The divisor is 115200 / 19200 = 6, reached through bit 7 of line
    // control, which the following 0x03 clears again. The mask goes from 0x18 to 0x10, freeing
    // IRQ3 alone. The last write raises OUT2 (0x08), which lets the chip's interrupt through to
    // the PC, beside DTR and RTS.
    const std::vector<PortAccess> expected = {
        out(0x2F9, 0x00), in(0x2FA),        out(0x2FC, 0x07), in(0x2F8),        // step 6
        out(0x2FB, 0x80), out(0x2F8, 6),    out(0x2F9, 0),    out(0x2FB, 0x03), // step 8
        in(0x21),         out(0x21, 0x10),                                      // step 9
        in(0x2FD),        in(0x2FE),                                            // step 10
        out(0x2F9, 0x01), out(0x2FC, 0x0B),                                     // steps 11-12
    };
    EXPECT_EQ(port_accesses(), expected);
    EXPECT_EQ(port->base, 0x2F8);
    EXPECT_EQ(port_table[1], port);
    EXPECT_EQ(serial_port_number(port), 2);
    EXPECT_EQ(saved_irq3_vector, before);
    EXPECT_NE(pc::getvect(0x0B), before);
    EXPECT_EQ(pc::pic_mask() & 0x08, 0x00);
    EXPECT_EQ(port->rx_end - port->rx_start, 4096);
    // A transmit size of 0 means no transmit ring at all.
    EXPECT_EQ(port->tx_start, nullptr);
    // More than a ring of 4096 can ever hold, so no XOFF can be triggered by the count.
    EXPECT_EQ(port->xoff_threshold, 65535);
    uint32_t rate = 0;
    uint8_t lcr = 0;
    pc::loopback_line(link, rate, lcr);
    EXPECT_EQ(rate, 19200u);
    EXPECT_EQ(lcr, 0x03);
    // The open must not return with interrupts still disabled.
    EXPECT_TRUE(pc::interrupts_enabled());
}

struct LineCase {
    int parity;
    int data_bits;
    int stop_bits;
    uint16_t rate;
    // Bits 0 and 1 hold the data bits minus 5, bit 2 the second stop bit, bits 3 to 5 the parity.
    // Odd, 7 and 2 give 0x08 + 0x02 + 0x04 = 0x0E.
    uint8_t lcr;
    // The divisor is 115200 / rate with the fraction dropped: 110 gives 1047, or 0x417, so 0x17
    // here and 4 in the high byte.
    uint8_t divisor_low;
    uint8_t divisor_high;
};

class SerialLine : public serial_test::Machine, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SerialLine, LineControlAndDivisor) {
    const LineCase& c = GetParam();
    // Opened with other settings before logging starts, so that only the accesses of
    // serial_set_line are compared.
    SerialPort* port = serial_open(3, 9600, parity_none, 8, 1, 64, 0);
    ASSERT_NE(port, nullptr);
    pc::call_log_enable(true);
    EXPECT_EQ(serial_set_line(port, c.rate, c.parity, c.data_bits, c.stop_bits), 0);
    // While bit 7 of line control is set, the first two registers are the divisor latch. The last
    // write sets the format and clears that bit, which makes them the data and interrupt enable
    // registers again.
    const std::vector<PortAccess> expected = {out(0x3223, 0x80), out(0x3220, c.divisor_low),
                                              out(0x3221, c.divisor_high), out(0x3223, c.lcr)};
    EXPECT_EQ(port_accesses(), expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, SerialLine,
                         ::testing::Values(LineCase{parity_none, 8, 1, 19200, 0x03, 6, 0},
                                           LineCase{parity_even, 7, 1, 2400, 0x1A, 48, 0},
                                           LineCase{parity_none, 8, 2, 38400, 0x07, 3, 0},
                                           LineCase{parity_odd, 7, 2, 300, 0x0E, 0x80, 1},
                                           LineCase{parity_mark, 5, 1, 57600, 0x28, 2, 0},
                                           LineCase{parity_space, 6, 1, 110, 0x39, 0x17, 4}));

// The mode ends up in modem control: 3 keeps DTR and RTS raised and so holds the call, while
// dropping OUT2 cuts off the interrupt.
TEST_F(SerialDriver, CloseWithMode3KeepsTheCallAndRestoresTheMachine) {
    pc::InterruptHandler before = pc::getvect(0x0B);
    uint8_t mask_before = pc::pic_mask();
    SerialPort* port = serial_open(2, 19200, parity_none, 8, 1, 4096, 0);
    ASSERT_NE(port, nullptr);
    pc::call_log_enable(true);
    EXPECT_EQ(serial_close(port, 3), nullptr);
    const std::vector<PortAccess> expected = {out(0x2FC, 0x03), out(0x2F9, 0x00), in(0x21),
                                              out(0x21, 0x18)};
    EXPECT_EQ(port_accesses(), expected);
    EXPECT_EQ(pc::getvect(0x0B), before);
    EXPECT_EQ(pc::pic_mask(), mask_before);
    EXPECT_EQ(saved_irq3_vector, nullptr);
    EXPECT_EQ(port_table[1], nullptr);
    EXPECT_EQ(pc::inportb(0x2FC), 0x03);
    // Closing what is not open does nothing.
    pc::call_log_clear();
    // The log was cleared first, since the four accesses of the real close would otherwise still
    // be in it.
    EXPECT_EQ(serial_close(nullptr, 3), nullptr);
    EXPECT_TRUE(port_accesses().empty());
}

// IRQ4 has vector 0x0C and mask bit 0x10. The checks with 0x18 cover both serial IRQs, so that
// unmasking or masking the wrong one is noticed. Closing with mode 0 drops DTR and RTS too.
TEST_F(SerialDriver, Port1UsesIrq4AndItsOwnHandler) {
    pc::InterruptHandler before = pc::getvect(0x0C);
    SerialPort* port = serial_open(1, 2400, parity_none, 8, 1, 128, 0);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->base, 0x3F8);
    EXPECT_EQ(pc::pic_mask() & 0x18, 0x08);
    EXPECT_EQ(saved_irq4_vector, before);
    EXPECT_EQ(saved_irq3_vector, nullptr);
    serial_close(port, 0);
    EXPECT_EQ(pc::inportb(0x3FC), 0x00);
    EXPECT_EQ(pc::getvect(0x0C), before);
    EXPECT_EQ(pc::pic_mask() & 0x18, 0x18);
}

TEST_F(SerialDriver, SharedIrq3StaysUntilTheLastPortCloses) {
    pc::InterruptHandler before = pc::getvect(0x0B);
    SerialPort* two = serial_open(2, 19200, parity_none, 8, 1, 256, 0);
    pc::InterruptHandler handler = pc::getvect(0x0B);
    SerialPort* five = serial_open(5, 19200, parity_none, 8, 1, 256, 0);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(pc::getvect(0x0B), handler);
    // The second open must not save the vector again; it would save the driver's own handler, and
    // the last close would then put that back instead of the original.
    EXPECT_EQ(saved_irq3_vector, before);
    serial_close(two, 3);
    // Port 5 still needs the IRQ, so closing port 2 may neither mask it nor restore the vector.
    EXPECT_EQ(pc::pic_mask() & 0x08, 0x00);
    EXPECT_EQ(pc::getvect(0x0B), handler);
    EXPECT_EQ(serial_port_number(five), 5);
    serial_close(five, 3);
    EXPECT_EQ(pc::pic_mask() & 0x08, 0x08);
    EXPECT_EQ(pc::getvect(0x0B), before);
}

// Opening a used slot replaces its record. The first pointer is dead from then on and is not used
// again, and the interrupt setup stays as the first open left it.
TEST_F(SerialDriver, ReopenOfAUsedSlotReleasesTheOldRecordOnly) {
    pc::InterruptHandler before = pc::getvect(0x0B);
    SerialPort* first = serial_open(2, 19200, parity_none, 8, 1, 256, 0);
    ASSERT_NE(first, nullptr);
    pc::InterruptHandler handler = pc::getvect(0x0B);
    SerialPort* second = serial_open(2, 9600, parity_none, 8, 1, 512, 0);
    ASSERT_NE(second, nullptr); // the sanitizer sees the first record freed once
    EXPECT_EQ(port_table[1], second);
    EXPECT_EQ(pc::getvect(0x0B), handler);
    EXPECT_EQ(saved_irq3_vector, before);
    serial_close(second, 3);
    EXPECT_EQ(pc::getvect(0x0B), before);
}

// Ports run from 1 to 8, and a rate of 0 or an empty receive ring is refused. The mask of 0x18
// shows that both serial IRQs are still masked as after boot.
TEST_F(SerialDriver, RefusedOpensLeaveNothingBehind) {
    EXPECT_EQ(serial_open(0, 19200, parity_none, 8, 1, 64, 0), nullptr);
    EXPECT_EQ(serial_open(9, 19200, parity_none, 8, 1, 64, 0), nullptr);
    EXPECT_EQ(serial_open(2, 0, parity_none, 8, 1, 64, 0), nullptr);
    EXPECT_EQ(serial_open(2, 19200, parity_none, 8, 1, 0, 0), nullptr);
    for (SerialPort* slot : port_table) {
        EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(saved_irq3_vector, nullptr);
    EXPECT_EQ(pc::pic_mask(), 0x18);
}

TEST_F(SerialDriver, NullRecords) {
    EXPECT_EQ(serial_modem_status(nullptr), -1);
    // -1 has bit 7 set, so a caller that tests only the carrier bit sees a carrier on a null
    // record.
    EXPECT_NE(serial_modem_status(nullptr) & 0x80, 0);
    EXPECT_EQ(serial_set_line(nullptr, 19200, parity_none, 8, 1), -1);
    EXPECT_EQ(serial_port_number(nullptr), 0);
    // A record that is not in the table has no number, just like null.
    SerialPort stranger{};
    EXPECT_EQ(serial_port_number(&stranger), 0);
}

// Bit 7 of the modem status is the carrier. It is read afresh on each call, so the change shows
// without any poll.
TEST_F(SerialDriver, ModemStatusCarriesTheCarrier) {
    pc::HostLink* link = attach_loopback(2);
    SerialPort* port = serial_open(2, 19200, parity_none, 8, 1, 64, 0);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(serial_modem_status(port) & 0x80, 0x80);
    pc::loopback_set_carrier(link, false);
    EXPECT_EQ(serial_modem_status(port) & 0x80, 0x00);
}

TEST_F(SerialDriver, PutWithoutTransmitRingSendsAtOnce) {
    pc::HostLink* link = attach_loopback(2);
    SerialPort* port = serial_open(2, 19200, parity_none, 8, 1, 64, 0);
    ASSERT_NE(port, nullptr);
    pc::call_log_enable(true);
    EXPECT_EQ(serial_put('O', port), 'O');
    // The byte comes back as 255, not as -1, so it can be told from a failed put.
    EXPECT_EQ(serial_put(0xFF, port), 0xFF);
    // Line status is read before each byte, to see whether the transmitter can take it.
    const std::vector<PortAccess> expected = {in(0x2FD), out(0x2F8, 'O'), in(0x2FD),
                                              out(0x2F8, 0xFF)};
    EXPECT_EQ(port_accesses(), expected);
    EXPECT_EQ(sent(link), std::string("O\xFF"));
}

TEST_F(SerialDriver, ReceiveRingOf4096KeepsTheLast4095Bytes) {
    pc::HostLink* link = attach_loopback(2);
    SerialPort* port = serial_open(2, 19200, parity_none, 8, 1, 4096, 0);
    ASSERT_NE(port, nullptr);
    std::vector<uint8_t> arriving(5000);
    for (size_t i = 0; i < arriving.size(); ++i) {
        // The i / 256 term keeps the pattern from repeating every 256 bytes, which would hide a
        // shift of that size.
        arriving[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    pc::loopback_inject(link, arriving.data(), arriving.size());
    // Each delivery point takes in one byte and the handler stores it.
    for (size_t i = 0; i < arriving.size() + 10; ++i) {
        pc::poll();
    }
    // One slot stays free so that a full ring differs from an empty one, where head and tail are
    // equal. Of 5000 bytes the oldest 905 are dropped.
    ASSERT_EQ(port->rx_count, 4095);
    std::vector<uint8_t> held;
    // Reads from the oldest byte onwards, wrapping at the end of the buffer; after rx_count steps
    // it must have reached the head.
    const uint8_t* p = port->rx_tail;
    for (int i = 0; i < port->rx_count; ++i) {
        held.push_back(*p);
        if (++p == port->rx_end) {
            p = port->rx_start;
        }
    }
    EXPECT_EQ(p, port->rx_head);
    EXPECT_EQ(held, std::vector<uint8_t>(arriving.end() - 4095, arriving.end()));
    EXPECT_EQ(pc::pic_in_service(), 0); // every interrupt was ended
}

TEST_F(SerialDriver, SharedHandlerServesEveryPortOfIrq3) {
    pc::HostLink* two = attach_loopback(2);
    pc::HostLink* eight = attach_loopback(8);
    SerialPort* port2 = serial_open(2, 19200, parity_none, 8, 1, 16, 0);
    SerialPort* port8 = serial_open(8, 19200, parity_none, 8, 1, 16, 0);
    ASSERT_NE(port2, nullptr);
    ASSERT_NE(port8, nullptr);
    EXPECT_EQ(port8->base, 0x5228);
    pc::disable(); // both bytes arrive before the interrupt is taken
    const uint8_t a = 'a';
    const uint8_t z = 'z';
    pc::loopback_inject(two, &a, 1);
    pc::loopback_inject(eight, &z, 1);
    // With interrupts disabled, this poll takes in both bytes but cannot run the handler; that
    // happens at the poll after pc::enable().
    pc::poll();
    pc::call_log_enable(true);
    pc::enable();
    pc::poll();
    pc::call_log_enable(false);
    EXPECT_EQ(port2->rx_count, 1);
    EXPECT_EQ(port8->rx_count, 1);
    EXPECT_EQ(port2->rx_start[0], 'a');
    EXPECT_EQ(port8->rx_start[0], 'z');
    // One interrupt: each port's identification read once, then one EOI.
    const std::vector<PortAccess> expected = {in(0x2FA), in(0x2F8), in(0x522A), in(0x5228),
                                              out(0x20, 0x20)};
    EXPECT_EQ(port_accesses(), expected);
    EXPECT_EQ(pc::pic_in_service(), 0);
}

// Port 1 with XON/XOFF: the thresholds are the test's, since the system
// itself never turns flow control on.
TEST_F(SerialDriver, Port1FlowControl) {
    pc::HostLink* link = attach_loopback(1);
    SerialPort* port = serial_open(1, 9600, parity_none, 8, 1, 64, 8);
    ASSERT_NE(port, nullptr);
    // Set by hand after the open, which leaves flow control off.
    port->flow_control = 1;
    port->xoff_threshold = 2;
    // With this interrupt out of the way, the XOFF and XON queued below stay in the ring, where
    // they can be counted.
    pc::poll(); // the transmit-empty interrupt of the open is served with nothing to send
    auto receive = [&](std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> v(bytes);
        pc::loopback_inject(link, v.data(), v.size());
        // A few polls more than there are bytes, to leave room for the interrupts that follow.
        for (size_t i = 0; i < v.size() + 4; ++i) {
            pc::poll();
        }
    };

    receive({'a', 'b', 'c'}); // the third makes 3 > 2: XOFF queued
    EXPECT_EQ(port->xoff_sent, 1);
    EXPECT_EQ(port->tx_count, 1);
    EXPECT_EQ(port->tx_start[0], 0x13);

    // The count of 4 is also still above xoff_threshold, but with xoff_sent set no second XOFF is
    // queued and the XON is decided by this threshold.
    port->xon_threshold = 10;
    receive({'d'}); // 4 < 10 after an XOFF: XON queued
    EXPECT_EQ(port->xoff_sent, 0);
    EXPECT_EQ(port->tx_count, 2);
    EXPECT_EQ(port->tx_start[1], 0x11);
    EXPECT_EQ(port->rx_count, 4);

    receive({0x13}); // the other side pauses us; the byte is not stored
    EXPECT_EQ(port->tx_paused, 1);
    EXPECT_EQ(port->rx_count, 4);
    // These join the XOFF and XON already waiting: 2 + 5 = 7 fills the ring, so the next put is
    // refused with -1.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(serial_put('0' + i, port), '0' + i);
    }
    EXPECT_EQ(port->tx_count, 7); // a ring of 8 holds 7
    EXPECT_EQ(serial_put('x', port), -1);
    EXPECT_TRUE(sent(link).empty());

    receive({0x11}); // resumed: the next byte goes at once, the rest follow
    EXPECT_EQ(port->tx_paused, 0);
    EXPECT_EQ(port->tx_count, 0);
    // Bytes leave in the order they were queued, the old XOFF and XON first. The text is a
    // separate string because in one literal the digits would be read as part of the \x11 escape.
    EXPECT_EQ(sent(link), std::string("\x13\x11") + "01234");
    EXPECT_EQ(port->rx_count, 4);
}

// Even with a transmit ring, 0x13 and 0x11 are stored like other bytes and neither pause sending
// nor queue an answer.
TEST_F(SerialDriver, FlowControlBytesAreDataWhenFlowControlIsOff) {
    pc::HostLink* link = attach_loopback(1);
    SerialPort* port = serial_open(1, 9600, parity_none, 8, 1, 64, 8);
    ASSERT_NE(port, nullptr);
    const uint8_t bytes[] = {0x13, 0x11};
    pc::loopback_inject(link, bytes, 2);
    for (int i = 0; i < 6; ++i) {
        pc::poll();
    }
    EXPECT_EQ(port->rx_count, 2);
    EXPECT_EQ(port->tx_paused, 0);
    EXPECT_EQ(port->tx_count, 0);
}

TEST_F(SerialDriver, ResetForgetsOpenPorts) {
    // One port with a transmit ring and one without, on different IRQs, so that the reset has to
    // clear both kinds of record and both saved vectors.
    ASSERT_NE(serial_open(2, 19200, parity_none, 8, 1, 64, 16), nullptr);
    ASSERT_NE(serial_open(1, 19200, parity_none, 8, 1, 64, 0), nullptr);
    reset_serial();
    for (SerialPort* slot : port_table) {
        EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(saved_irq3_vector, nullptr);
    EXPECT_EQ(saved_irq4_vector, nullptr);
}

} // namespace
