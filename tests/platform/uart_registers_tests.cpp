// The 8250 model as a program sees it through the port bus.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/pc/host_link.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "platform/pc/uart.h"

namespace {

// Drives the emulated serial ports through port reads and writes, and checks what reaches a
// loopback link, the line status and the interrupt requests. The fixture boots the machine and
// puts the loopback on COM2, so COM3 has no link unless a test attaches one. Several register
// reads change state: offset 0 takes the received byte, offset 2 acknowledges a transmit-empty
// interrupt, and offset 6 clears the change flag, so the order of the expectations is part of each
// test. The later tests set environment variables, which the whole process shares, and unset them
// before they end.
constexpr uint16_t com2 = 0x2F8;
constexpr uint16_t com3 = 0x3220;

class Uart : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::boot();
        link = pc::loopback_link_create();
        pc::attach_link(2, link);
    }
    // The machine boots again while the link still exists; destroying the link first would leave
    // COM2 attached to a freed object during the boot.
    void TearDown() override {
        pc::boot();
        pc::loopback_link_destroy(link);
    }

    // The buffer is sized to what waits in the link, then cut to the count really taken. With
    // nothing sent this gives an empty vector.
    std::vector<uint8_t> sent() {
        std::vector<uint8_t> bytes(pc::loopback_sent_size(link));
        bytes.resize(pc::loopback_take_sent(link, bytes.data(), bytes.size()));
        return bytes;
    }

    pc::HostLink* link = nullptr;
};

TEST(UartBases, PortTableAndLines) {
    // COM n is at index n - 1, so COM3 is bases[2], 0x3220. There are eight entries; a larger
    // com_port_count would read past the end.
    const uint16_t bases[] = {0x3F8, 0x2F8, 0x3220, 0x3228, 0x4220, 0x4228, 0x5220, 0x5228};
    for (int com = 1; com <= pc::com_port_count; ++com) {
        EXPECT_EQ(pc::uart_base(com), bases[com - 1]) << "COM" << com;
        EXPECT_EQ(pc::uart_irq(com), com == 1 ? 4 : 3) << "COM" << com;
    }
}

TEST_F(Uart, PowerOnValues) {
    EXPECT_EQ(pc::inportb(com2 + 2), 0x01); // no interrupt pending
    EXPECT_EQ(pc::inportb(com2 + 5), 0x60); // THRE and TEMT
    EXPECT_EQ(pc::inportb(com2 + 4), 0x00);
    EXPECT_EQ(pc::inportb(com3 + 6), 0x00); // no link: no carrier
    EXPECT_EQ(pc::inportb(com2 + 6) & 0x80, 0x80);
}

TEST_F(Uart, DivisorLatchAndLineConfiguration) {
    // Bit 7 of the line control register opens the divisor latch: offsets 0 and 1 then hold the
    // divisor's low and high byte.
    pc::outportb(com2 + 3, 0x80);
    pc::outportb(com2 + 0, 6);
    pc::outportb(com2 + 1, 0);
    EXPECT_EQ(pc::inportb(com2 + 0), 6);
    EXPECT_EQ(pc::inportb(com2 + 1), 0);
    // 0x1A has bit 7 clear, which closes the latch, and asks for 7 data bits, even parity and one
    // stop bit. The divisor 6 gives 115200 / 6 = 19200.
    pc::outportb(com2 + 3, 0x1A);
    uint32_t rate = 0;
    uint8_t lcr = 0;
    pc::loopback_line(link, rate, lcr);
    EXPECT_EQ(rate, 19200u);
    EXPECT_EQ(lcr, 0x1A);
    // With the latch closed, offset 1 is the interrupt enable again.
    pc::outportb(com2 + 1, 0x01);
    EXPECT_EQ(pc::inportb(com2 + 1), 0x01);
    // The 6 written to offset 0 was a divisor byte, so it must not have gone out as data.
    EXPECT_TRUE(sent().empty());
}

TEST_F(Uart, TransmitLeavesAtOnceAndRearmsTheEmptyInterrupt) {
    // The transmitter is already empty, so enabling its interrupt makes it pending at once, with
    // no byte sent before.
    pc::outportb(com2 + 1, 0x02);
    EXPECT_EQ(pc::inportb(com2 + 2), 0x02);
    EXPECT_EQ(pc::inportb(com2 + 2), 0x01); // identified once, then acknowledged
    pc::outportb(com2, 'A');
    EXPECT_EQ(sent(), std::vector<uint8_t>{'A'});
    EXPECT_EQ(pc::inportb(com2 + 5) & 0x20, 0x20);
    EXPECT_EQ(pc::inportb(com2 + 2), 0x02);
}

TEST_F(Uart, ReceivedDataComesBeforeTransmitEmpty) {
    pc::outportb(com2 + 1, 0x03);
    const uint8_t bytes[] = {'x', 'y'};
    pc::loopback_inject(link, bytes, 2);
    // One poll brings in one byte, since the receive buffer holds one; 'y' waits in the link.
    pc::poll();
    EXPECT_EQ(pc::inportb(com2 + 5) & 0x01, 0x01);
    EXPECT_EQ(pc::inportb(com2 + 2), 0x04);
    EXPECT_EQ(pc::inportb(com2 + 0), 'x');
    // Reading the buffer made room: the next poll takes the next byte.
    pc::poll();
    EXPECT_EQ(pc::inportb(com2 + 0), 'y');
    // The transmit-empty interrupt was pending since the enable, held back by received data.
    // Reading 0x04 did not acknowledge it.
    EXPECT_EQ(pc::inportb(com2 + 2), 0x02);
    EXPECT_EQ(pc::inportb(com2 + 2), 0x01);
    EXPECT_EQ(pc::inportb(com2 + 5) & 0x01, 0x00);
}

TEST_F(Uart, Out2GatesTheLineAndComPortsShareIrq3) {
    pc::HostLink* other = pc::loopback_link_create();
    pc::attach_link(3, other);
    pc::outportb(com2 + 1, 0x01);
    pc::outportb(com3 + 1, 0x01);
    const uint8_t byte = 'q';
    pc::loopback_inject(link, &byte, 1);
    pc::loopback_inject(other, &byte, 1);
    pc::poll();
    EXPECT_EQ(pc::pic_requests() & 0x08, 0x00); // OUT2 still off
    // 0x0B sets DTR, RTS and OUT2. The bytes are already waiting, so the request on IRQ 3, bit
    // 0x08, rises without another poll.
    pc::outportb(com2 + 4, 0x0B);
    pc::outportb(com3 + 4, 0x0B);
    EXPECT_EQ(pc::pic_requests() & 0x08, 0x08);
    pc::inportb(com2 + 0);
    EXPECT_EQ(pc::pic_requests() & 0x08, 0x08); // COM3 still asks
    pc::inportb(com3 + 0);
    EXPECT_EQ(pc::pic_requests() & 0x08, 0x00);
    pc::detach_link(3);
    pc::loopback_link_destroy(other);
}

TEST_F(Uart, CarrierFollowsTheLink) {
    EXPECT_EQ(pc::inportb(com2 + 6) & 0x80, 0x80);
    pc::loopback_set_carrier(link, false);
    // Kept in a variable because the read clears the change flag: both bits must come from the
    // same read.
    uint8_t msr = pc::inportb(com2 + 6);
    EXPECT_EQ(msr & 0x80, 0x00);
    EXPECT_EQ(msr & 0x08, 0x08); // the change is flagged once
    EXPECT_EQ(pc::inportb(com2 + 6) & 0x08, 0x00);
    pc::detach_link(2);
    EXPECT_EQ(pc::attached_link(2), nullptr);
    EXPECT_EQ(pc::inportb(com2 + 6), 0x00);
}

TEST_F(Uart, AttachFromTheEnvironment) {
    unsetenv("KROSCAN_COM4");
    EXPECT_EQ(pc::attach_com_link(4), 0);
    EXPECT_EQ(pc::attached_link(4), nullptr);
    // A malformed descriptor and a device that cannot be opened both give -1, while an unset
    // variable gives 0 and no link.
    setenv("KROSCAN_COM4", "fd:abc", 1);
    EXPECT_EQ(pc::attach_com_link(4), -1);
    setenv("KROSCAN_COM4", "/nonexistent/tty", 1);
    EXPECT_EQ(pc::attach_com_link(4), -1);
    unsetenv("KROSCAN_COM4");
    EXPECT_EQ(pc::attach_com_link(0), -1);
    EXPECT_EQ(pc::attach_com_link(9), -1);
}

TEST(CallerLink, StdioMovesTheConsole) {
    unsetenv("KROSCAN_COM5");
    EXPECT_FALSE(pc::caller_link_uses_stdout());
    setenv("KROSCAN_COM5", "stdio", 1);
    EXPECT_TRUE(pc::caller_link_uses_stdout());
    unsetenv("KROSCAN_COM5");
}

// A caller link that is standard output under another name must move the
// console too, or the sysop's screen would reach the caller.
TEST(CallerLink, StandardOutputByDescriptorMovesTheConsole) {
    // The duplicate has another number but the same open file, so comparing the number with 1
    // would miss it. The pipe's write end is the counterexample.
    int copy = dup(1);
    ASSERT_GE(copy, 0);
    int other[2] = {-1, -1};
    ASSERT_EQ(pipe(other), 0);
    const std::string settings_on_stdout[] = {"fd:1", "fd:" + std::to_string(copy)};
    for (const std::string& setting : settings_on_stdout) {
        setenv("KROSCAN_COM6", setting.c_str(), 1);
        EXPECT_TRUE(pc::caller_link_uses_stdout()) << setting;
    }
    setenv("KROSCAN_COM6", ("fd:" + std::to_string(other[1])).c_str(), 1);
    EXPECT_FALSE(pc::caller_link_uses_stdout());
    setenv("KROSCAN_COM6", "fd:x", 1);
    EXPECT_FALSE(pc::caller_link_uses_stdout());
    unsetenv("KROSCAN_COM6");
    close(copy);
    close(other[0]);
    close(other[1]);
}

} // namespace
