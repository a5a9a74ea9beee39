/*
 * Uses the emulated PC as a DOS program would, through interrupts, ports and far memory, and
 * checks the answers. Each test boots first, because boot applies the configuration and puts
 * vectors, port claims and the call log back to their starting state. Interrupt tests go through
 * one helper that loads the registers, makes the call and hands the registers back, so an
 * unanswered call shows as unchanged values. Handlers and observers are plain functions and report
 * through globals, while the fake port device gets its state through a pointer.
 */
#include <gtest/gtest.h>

#include "platform/pc/call_log.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"
#include "platform/pc/video.h"
#include "tests/support/pc_call_log_text.h"

namespace {

using pc_test::call_log_text;
using pc_test::interrupt_line;
using pc_test::port_in_line;
using pc_test::port_out_line;

// Registers not named go in as zero. A test that must see whether a service wrote a register
// passes a value the service would not return.
pc::Regs call(int number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    pc::int86(number, regs);
    return regs;
}

TEST(PcServices, DefaultMachineIsPlainDos6InColourTextMode) {
    pc::boot();
    pc::Regs version = call(0x21, 0x3000);
    EXPECT_EQ(version.al(), 6);
    EXPECT_EQ(version.ah(), 0);
    pc::Regs mode = call(0x10, 0x0F00);
    EXPECT_EQ(mode.al(), 3);
    EXPECT_EQ(mode.ah(), 80);
    EXPECT_EQ(mode.bh(), 0);
    // AL coming back as 0 means that no Windows answers.
    EXPECT_EQ(call(0x2F, 0x1600).ax, 0x1600);
    // CX and DX spell "DESQ" in ASCII. As a date for function 2Bh they are invalid, so plain DOS
    // refuses with AL=FFh.
    pc::Regs desqview = call(0x21, 0x2B01, 0, 0x4445, 0x5351);
    EXPECT_EQ(desqview.al(), 0xFF);
    EXPECT_EQ(call(0x2F, 0x1680).ax, 0x1680); // nobody released anything
    EXPECT_EQ(pc::peekb(0x40, 0x65), 0x29);
    EXPECT_TRUE(pc::video_access_enabled());
    EXPECT_TRUE(pc::interrupts_enabled());
}

struct ConfiguredAnswer {
    const char* name;
    pc::PcConfig config;
    uint8_t dos_major;
    uint16_t windows_ax;  // AX after int 2Fh AX=1600h
    uint16_t release_ax;  // AX after int 2Fh AX=1680h
    uint8_t desqview_al;  // AL after the DESQview signature
    uint16_t desqview_bx; // BX after it
};

// Lets a failing case print its name instead of the bytes of the structure.
std::ostream& operator<<(std::ostream& out, const ConfiguredAnswer& c) {
    return out << c.name;
}

pc::PcConfig with_windows(uint16_t ax) {
    pc::PcConfig config;
    config.windows_1600_ax = ax;
    return config;
}

pc::PcConfig with_dos(uint8_t major) {
    pc::PcConfig config;
    config.dos_major = major;
    return config;
}

pc::PcConfig with_desqview() {
    pc::PcConfig config;
    config.desqview_present = true;
    config.desqview_version = 0x0231;
    return config;
}

class PcConfiguredAnswers : public testing::TestWithParam<ConfiguredAnswer> {};

TEST_P(PcConfiguredAnswers, ServicesAnswerAsConfigured) {
    const ConfiguredAnswer& c = GetParam();
    pc::boot(c.config);
    EXPECT_EQ(call(0x21, 0x3000).al(), c.dos_major);
    EXPECT_EQ(call(0x2F, 0x1600).ax, c.windows_ax);
    EXPECT_EQ(call(0x2F, 0x1680).ax, c.release_ax);
    // BX goes in as 0x1234, so the rows that expect 0x1234 show that it was left alone.
    pc::Regs desqview = call(0x21, 0x2B01, 0x1234, 0x4445, 0x5351);
    EXPECT_EQ(desqview.al(), c.desqview_al);
    EXPECT_EQ(desqview.bx, c.desqview_bx);
}

// The release call answers with AL=0 only in the rows 0x1603 and 0x1680. For 0x1601 it stays
// unanswered, and so it does for 0x8003, whose AL is also 3: AL alone does not decide.
INSTANTIATE_TEST_SUITE_P(
    Cases, PcConfiguredAnswers,
    testing::Values(
        ConfiguredAnswer{"plain", pc::PcConfig{}, 6, 0x1600, 0x1680, 0xFF, 0x1234},
        ConfiguredAnswer{"win_al01", with_windows(0x1601), 6, 0x1601, 0x1680, 0xFF, 0x1234},
        ConfiguredAnswer{"win_al03", with_windows(0x1603), 6, 0x1603, 0x1600, 0xFF, 0x1234},
        ConfiguredAnswer{"win_al80", with_windows(0x1680), 6, 0x1680, 0x1600, 0xFF, 0x1234},
        ConfiguredAnswer{"win_ah80", with_windows(0x8003), 6, 0x8003, 0x1680, 0xFF, 0x1234},
        ConfiguredAnswer{"os2_10", with_dos(10), 10, 0x1600, 0x1680, 0xFF, 0x1234},
        ConfiguredAnswer{"os2_20", with_dos(20), 20, 0x1600, 0x1680, 0xFF, 0x1234},
        ConfiguredAnswer{"desqview", with_desqview(), 6, 0x1600, 0x1680, 0x00, 0x0231}),
    [](const testing::TestParamInfo<ConfiguredAnswer>& info) { return info.param.name; });

TEST(PcServices, DesqviewAnswersOnlyItsSignature) {
    pc::boot(with_desqview());
    // Each call is wrong in one place only, first the last letter in DL and then the subfunction
    // in AL, so both are shown to be checked.
    EXPECT_EQ(call(0x21, 0x2B01, 0, 0x4445, 0x5352).al(), 0xFF);
    EXPECT_EQ(call(0x21, 0x2B00, 0, 0x4445, 0x5351).al(), 0xFF);
}

TEST(PcServices, GetVectorReportsNullAndNonNullAddresses) {
    pc::PcConfig config;
    config.int2f_vector_null = true;
    pc::boot(config);
    // BX goes in as 0xFFFF, so the zero that comes back must have been written by the service.
    pc::Regs null_vector = call(0x21, 0x352F, 0xFFFF);
    EXPECT_EQ(null_vector.es, 0);
    EXPECT_EQ(null_vector.bx, 0);
    EXPECT_EQ(pc::getvect(0x2F), nullptr);
    // Nothing answers a null vector: the registers come back as they went.
    EXPECT_EQ(call(0x2F, 0x1600).ax, 0x1600);

    pc::Regs dos_vector = call(0x21, 0x3521);
    EXPECT_TRUE(dos_vector.es != 0 || dos_vector.bx != 0);
    for (int number = 0; number < 256; ++number) {
        // This vector was set to null by the configuration above; the other 255 must lead
        // somewhere.
        if (number == 0x2F) {
            continue;
        }
        uint16_t segment = 0;
        uint16_t offset = 0;
        pc::vector_address(number, segment, offset);
        EXPECT_TRUE(segment != 0 || offset != 0) << number;
        EXPECT_NE(pc::getvect(number), nullptr) << number;
    }
}

int program_handler_calls = 0;
void program_handler() {
    ++program_handler_calls;
}

TEST(PcServices, ProgramHandlersReplaceTheServiceAndNullSilencesIt) {
    pc::boot();
    program_handler_calls = 0;
    uint16_t boot_segment = 0;
    uint16_t boot_offset = 0;
    pc::vector_address(0x21, boot_segment, boot_offset);
    // Kept so that the service can be put back below. Its old address then returns as well, which
    // shows that the address follows the handler installed.
    pc::InterruptHandler dos = pc::getvect(0x21);
    pc::setvect(0x21, program_handler);
    EXPECT_EQ(pc::getvect(0x21), program_handler);
    // The program's handler runs but touches no registers, so AX returns as it was sent.
    EXPECT_EQ(call(0x21, 0x3000).ax, 0x3000); // the service no longer answers
    EXPECT_EQ(program_handler_calls, 1);
    uint16_t segment = 0;
    uint16_t offset = 0;
    pc::vector_address(0x21, segment, offset);
    EXPECT_TRUE(segment != boot_segment || offset != boot_offset);
    EXPECT_TRUE(segment != 0 || offset != 0);
    pc::setvect(0x21, nullptr);
    EXPECT_EQ(call(0x21, 0x3000).ax, 0x3000);
    EXPECT_EQ(program_handler_calls, 1);
    pc::setvect(0x21, dos);
    EXPECT_EQ(call(0x21, 0x3000).al(), 6);
    pc::vector_address(0x21, segment, offset);
    EXPECT_EQ(segment, boot_segment);
    EXPECT_EQ(offset, boot_offset);
}

TEST(PcServices, VideoBiosCursorPageAndAccessSwitch) {
    pc::boot();
    // DH holds the row and DL the column, so 0x0A05 is row 10, column 5.
    call(0x10, 0x0200, 0x0000, 0, 0x0A05); // row 10, column 5
    pc::Regs cursor = call(0x10, 0x0300, 0x0000);
    EXPECT_EQ(cursor.dh(), 10);
    EXPECT_EQ(cursor.dl(), 5);
    EXPECT_EQ(cursor.cx, 0x0607);
    uint8_t row = 0;
    uint8_t column = 0;
    pc::bios_cursor(row, column);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(column, 5);

    // BH selects page 1 while page 0 is still shown. bios_cursor follows the shown page, so it
    // keeps giving row 10 until function 05h switches pages.
    call(0x10, 0x0200, 0x0100, 0, 0x0102); // page 1 keeps its own cursor
    pc::bios_cursor(row, column);
    EXPECT_EQ(row, 10);
    call(0x10, 0x0501);
    EXPECT_EQ(pc::active_page(), 1);
    EXPECT_EQ(call(0x10, 0x0F00).bh(), 1);
    pc::bios_cursor(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 2);

    // AL=12h in the answer means the function is supported. With BL=32h, AL=1 switches video
    // access off and AL=0 switches it on.
    EXPECT_EQ(call(0x10, 0x1201, 0x0032).al(), 0x12);
    EXPECT_FALSE(pc::video_access_enabled());
    EXPECT_EQ(call(0x10, 0x1200, 0x0032).al(), 0x12);
    EXPECT_TRUE(pc::video_access_enabled());
    call(0x10, 0x1201, 0x0010); // another alternate function: no switch
    EXPECT_TRUE(pc::video_access_enabled());
}

TEST(PcServices, ModeSetClearsTheScreenAndHomesTheCursor) {
    pc::boot();
    pc::pokeb(0xB800, 0, 'X');
    pc::pokeb(0xB800, 1, 0x1E);
    // Moves the cursor to row 12, column 32, so that the zero found after the mode set is not just
    // left over from boot.
    call(0x10, 0x0200, 0, 0, 0x0C20);
    call(0x10, 0x0002);
    EXPECT_EQ(pc::video_mode(), 2);
    EXPECT_EQ(pc::peekb(0xB800, 0), ' ');
    EXPECT_EQ(pc::peekb(0xB800, 1), 0x07);
    EXPECT_EQ(pc::peekb(0x40, 0x65), 0x2D);
    EXPECT_EQ(pc::cga_mode_control(), 0x2D);
    pc::Regs cursor = call(0x10, 0x0300);
    EXPECT_EQ(cursor.dx, 0);
    // Mode 7 keeps its text at segment B000 and has a taller character cell, hence the other
    // cursor shape, 0B0Ch instead of 0607h.
    call(0x10, 0x0007);
    EXPECT_EQ(pc::peekb(0xB000, 0), ' ');
    EXPECT_EQ(pc::peekb(0xB000, 1), 0x07);
    EXPECT_EQ(call(0x10, 0x0300).cx, 0x0B0C);
}

TEST(PcServices, ModeThreeCanBeMadeUnsettable) {
    pc::PcConfig config;
    config.start_video_mode = 0x13;
    config.mode3_settable = false;
    pc::boot(config);
    EXPECT_EQ(call(0x10, 0x0F00).al(), 0x13);
    EXPECT_EQ(call(0x10, 0x0F00).ah(), 40);
    // Refused without an error: the mode simply stays 13h. Mode 2 below still works, so only mode
    // 3 is blocked.
    call(0x10, 0x0003);
    EXPECT_EQ(pc::video_mode(), 0x13);
    call(0x10, 0x0002);
    EXPECT_EQ(pc::video_mode(), 2);
}

TEST(PcServices, CallLogRecordsCallsAsMadeAndOnlyWhenOn) {
    pc::boot();
    // Made before the log is switched on, so it must not turn up in the text compared below.
    call(0x21, 0x3000);
    pc::call_log_enable(true);
    call(0x21, 0x2B01, 0, 0x4445, 0x5351);
    call(0x15, 0x1000);
    pc::outportb(0x3D8, 0x25);
    uint8_t status = pc::inportb(0x3DA);
    // Nothing claims this port, so it reads as FFh, and the log still records the access.
    pc::inportb(0x300);
    EXPECT_EQ(call_log_text(), interrupt_line(0x21, 0x2B01, 0, 0x4445, 0x5351) +
                                   interrupt_line(0x15, 0x1000) + port_out_line(0x3D8, 0x25) +
                                   port_in_line(0x3DA, status) + port_in_line(0x300, 0xFF));
    EXPECT_EQ(pc::cga_mode_control(), 0x25);
    pc::call_log_clear();
    EXPECT_TRUE(pc::call_log().empty());
    pc::call_log_enable(false);
    call(0x21, 0x3000);
    EXPECT_TRUE(pc::call_log().empty());
    // Switched on again so that the boot below has something to undo: it both empties the log and
    // turns it off.
    pc::call_log_enable(true);
    call(0x21, 0x3000);
    pc::boot();
    EXPECT_TRUE(pc::call_log().empty());
    call(0x21, 0x3000);
    EXPECT_TRUE(pc::call_log().empty());
}

TEST(PcServices, RetraceBitComesAndGoes) {
    pc::boot();
    int set = 0;
    for (int i = 0; i < 16; ++i) {
        uint8_t status = pc::inportb(0x3DA);
        // Bits 0 and 3 must change together: either both are set or both are clear.
        EXPECT_EQ(status & 0x08, status & 0x01 ? 0x08 : 0) << i;
        if ((status & 0x08) != 0) {
            ++set;
        }
    }
    // Both states have to appear within 16 reads, so a loop that waits for either one will end.
    EXPECT_GT(set, 0);
    EXPECT_LT(set, 16);
}

struct FakeDevice {
    uint8_t last_written = 0;
    uint16_t last_port = 0;
};

uint8_t fake_read(uint16_t port, void* priv) {
    // Mixing the port's low byte with the last value written shows both in one result: reading
    // 0x301 after writing 0x0F gives 0x0E.
    return static_cast<uint8_t>(port & 0xFF) ^ static_cast<FakeDevice*>(priv)->last_written;
}

void fake_write(uint16_t port, uint8_t value, void* priv) {
    auto* device = static_cast<FakeDevice*>(priv);
    device->last_written = value;
    device->last_port = port;
}

TEST(PcPorts, ClaimsRouteAccessesAndBootClearsThem) {
    pc::boot();
    FakeDevice device;
    // Claims 0x300 to 0x303, so 0x304 below is the first port outside. The claims point at local
    // variables, and the boot further down drops them before those go out of scope.
    pc::register_ports(0x300, 4, fake_read, fake_write, &device);
    pc::outportb(0x302, 0x0F);
    EXPECT_EQ(device.last_port, 0x302);
    EXPECT_EQ(pc::inportb(0x301), 0x01 ^ 0x0F);
    EXPECT_EQ(pc::inportb(0x304), 0xFF);
    FakeDevice other;
    // Overlaps the last port of the first claim. The newer claim takes it over completely: reads
    // don't fall back to the first device although the new one has no reader.
    pc::register_ports(0x303, 1, nullptr, fake_write, &other);
    EXPECT_EQ(pc::inportb(0x303), 0xFF); // the later claim has no reader
    pc::outportb(0x303, 0x44);
    EXPECT_EQ(other.last_written, 0x44);
    EXPECT_EQ(device.last_written, 0x0F);
    pc::boot();
    EXPECT_EQ(pc::inportb(0x301), 0xFF);
    EXPECT_EQ(pc::inportb(0x21), 0x18); // the machine's own devices are back
}

struct ObservedWrite {
    uint16_t segment = 0;
    uint16_t offset = 0;
    size_t count = 0;
    int calls = 0;
};
ObservedWrite observed;

void observe(uint16_t segment, uint16_t offset, size_t count) {
    observed.segment = segment;
    observed.offset = offset;
    observed.count = count;
    ++observed.calls;
}

TEST(PcMemory, VideoRamAndBiosDataOnlyAndObservedWrites) {
    pc::boot();
    observed = ObservedWrite{};
    pc::set_video_write_observer(observe);
    pc::pokeb(0xB800, 0x10, 0xAB);
    EXPECT_EQ(pc::peekb(0xB800, 0x10), 0xAB);
    // Segment times 16 plus offset gives B8010h both ways: B8000h + 10h and B0000h + 8010h.
    EXPECT_EQ(pc::peekb(0xB000, 0x8010), 0xAB); // the same byte by another segment:offset
    EXPECT_EQ(pc::video_ram(0xB800)[0x10], 0xAB);
    EXPECT_EQ(observed.calls, 1);

    const uint8_t cells[4] = {'H', 0x1F, 'i', 0x1F};
    // A block of four bytes is reported as one write with its full count, not byte by byte.
    pc::far_write(0xB000, 0x00A0, cells, sizeof cells);
    EXPECT_EQ(observed.calls, 2);
    EXPECT_EQ(observed.segment, 0xB000);
    EXPECT_EQ(observed.offset, 0x00A0);
    EXPECT_EQ(observed.count, 4u);
    uint8_t back[4] = {};
    pc::far_read(0xB000, 0x00A0, back, sizeof back);
    EXPECT_EQ(0, memcmp(back, cells, sizeof cells));

    pc::pokeb(0x40, 0x65, 0x09);
    EXPECT_EQ(pc::peekb(0x40, 0x65), 0x09);
    // 40h times 16 plus 65h is 465h, the same byte seen from segment 0.
    EXPECT_EQ(pc::peekb(0x0000, 0x0465), 0x09);
    EXPECT_EQ(observed.calls, 2); // not video RAM

    pc::pokeb(0x2000, 0x10, 0x55); // no memory there
    EXPECT_EQ(pc::peekb(0x2000, 0x10), 0);
    // The colour RAM is 4000h bytes long, so only the first two bytes lie inside it. The buffer
    // still holds the cells read earlier, so the zeros in its last two places were written by this
    // call.
    pc::far_read(0xB800, 0x3FFE, back, sizeof back); // runs off the end of the colour RAM
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(back[3], 0);
    EXPECT_EQ(pc::video_ram(0x2000), nullptr);
}

} // namespace
