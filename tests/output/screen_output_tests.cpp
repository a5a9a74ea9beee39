// Colours, texts and the caller's line.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "output/screen_output.h"
#include "output/serial.h"
#include "platform/console/console.h"
#include "platform/pc/ports.h"
#include "tests/output/serial_fixture.h"

namespace {

// Checks that what goes to the local console and what goes to a caller on COM2 agree, and where
// they must differ. The helper attaches a loopback, fills in the session record, opens the remote
// link and then sets up the colour scheme, in that order, because the scheme depends on the ANSI
// flag in the record. Tests then set colours or show texts and compare the bytes taken from the
// loopback with the console file and the shared attribute. Taking the sent bytes empties the
// loopback, so a second look sees only what was sent since.
class ScreenOutput : public serial_test::Machine {
  protected:
    // A caller on COM2 behind a loopback, port opened as the driver does.
    pc::HostLink* caller(bool ansi) {
        pc::HostLink* link = attach_loopback(2);
        caller_on_line(2, ansi);
        open_remote_link();
        EXPECT_NE(remote_link, nullptr);
        init_color_scheme();
        return link;
    }
};

// Codes are applied in order, starting from attribute 0, which the scheme setup leaves when ANSI
// is on. The expected attribute is the full PC byte, with blink in bit 7 and the background in
// bits 4 to 6.
struct ColorCase {
    std::vector<ColorCode> codes;
    uint16_t attribute;
    std::string sequences;
};

std::ostream& operator<<(std::ostream& out, const ColorCase& c) {
    for (ColorCode code : c.codes) {
        out << code << " ";
    }
    return out;
}

class Colors : public ScreenOutput, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(Colors, AttributeAndEscapeSequences) {
    const ColorCase& c = GetParam();
    pc::HostLink* link = caller(true);
    for (ColorCode code : c.codes) {
        set_color(code);
    }
    EXPECT_EQ(text_attribute, c.attribute);
    // The console drops the background bits: 0xF8 in text_attribute becomes 0x88 here.
    EXPECT_EQ(console::attribute(), c.attribute & 0x8F);
    EXPECT_EQ(sent(link), c.sequences);
}

// ANSI and PC colours have red and blue swapped, so 31 gives 4 and 34 gives 1. For {0, 1, 5, 7}
// the attribute goes 7, 0x0F, 0x8F, then reverse moves the 7 into the background and leaves 0xF8.
// Codes without an effect, such as 4, 99 and -2, leave the attribute alone but are still sent.
INSTANTIATE_TEST_SUITE_P(
    Codes, Colors,
    ::testing::Values(
        ColorCase{{0, 33}, 6, "\x1b[0m\x1b[33m"}, ColorCase{{1, 33}, 14, "\x1b[1m\x1b[33m"},
        ColorCase{{33, 1}, 14, "\x1b[33m\x1b[1m"}, ColorCase{{1}, 8, "\x1b[1m"},
        ColorCase{{0, 5}, 0x87, "\x1b[0m\x1b[5m"}, ColorCase{{0, 4}, 7, "\x1b[0m\x1b[4m"},
        ColorCase{{0, 1, 5, 7}, 0xF8, "\x1b[0m\x1b[1m\x1b[5m\x1b[7m"},
        ColorCase{{0, 8}, 0, "\x1b[0m\x1b[8m"},
        ColorCase{{30, 31, 32, 34, 35, 36, 37},
                  7,
                  "\x1b[30m\x1b[31m\x1b[32m\x1b[34m\x1b[35m\x1b[36m\x1b[37m"},
        ColorCase{{0, 31}, 4, "\x1b[0m\x1b[31m"}, ColorCase{{0, 34}, 1, "\x1b[0m\x1b[34m"},
        ColorCase{{0, 99}, 7, "\x1b[0m\x1b[99m"}, ColorCase{{-2}, 0, "\x1b[-2m"}));

TEST_F(ScreenOutput, SchemeFollowsAnsi) {
    session_info.ansi_enabled = 1;
    // A value other than 0, so that the reset to 0 checked below is visible.
    text_attribute = 0x1F;
    init_color_scheme();
    EXPECT_EQ(color_scheme.accent, 35);
    EXPECT_EQ(color_scheme.action, 33);
    EXPECT_EQ(color_scheme.file, 34);
    EXPECT_EQ(color_scheme.pass, 37);
    EXPECT_EQ(color_scheme.info, 32);
    EXPECT_EQ(color_scheme.fail, 31);
    EXPECT_EQ(color_scheme.summary, 36);
    EXPECT_EQ(text_attribute, 0);
    session_info.ansi_enabled = 0;
    init_color_scheme();
    // Without ANSI every slot is the same light grey, so code that shows text can use the slots
    // without asking about ANSI.
    for (ColorCode slot :
         {color_scheme.accent, color_scheme.action, color_scheme.file, color_scheme.pass,
          color_scheme.info, color_scheme.fail, color_scheme.summary}) {
        EXPECT_EQ(slot, 37);
    }
}

TEST_F(ScreenOutput, LocalRunSendsNothing) {
    pc::HostLink* link = caller(true);
    // The link stays open here; clearing the flag alone must be enough to stop the sending.
    session_info.remote_active = 0;
    set_color(33);
    show_text("local only\r\n");
    EXPECT_EQ(sent(link), "");
    EXPECT_EQ(console::attribute(), 6);
    EXPECT_EQ(console_text(), "local only\r\n");
}

TEST_F(ScreenOutput, RemoteWithoutAnsiGetsTextsOnlyUnchanged) {
    pc::HostLink* link = caller(false);
    set_color(color_scheme.fail);
    show_text("\n");
    show_text("\n\r");
    show_text("Passed!\r\n");
    // Bytes above 0x7F must pass unchanged, 0xFF included, and the array needs its own terminator.
    const char high[] = {'\xB3', '\xFF', '\0'};
    show_text(high);
    EXPECT_EQ(sent(link), std::string("\n\n\rPassed!\r\n\xB3\xFF"));
    EXPECT_EQ(text_attribute, 7); // 37 is light grey
}

TEST_F(ScreenOutput, CarrierLostAfterTheThirdByte) {
    pc::HostLink* link = caller(true);
    // Kept because losing the carrier sets remote_link to null.
    SerialPort* port = remote_link;
    pc::loopback_drop_carrier_after(link, 3);
    show_text("Passed!\r\n");
    EXPECT_EQ(sent(link), "Pas");
    EXPECT_EQ(console_text(), "Passed!\r\n");
    EXPECT_EQ(session_info.remote_active, 0);
    EXPECT_EQ(remote_link, nullptr);
    EXPECT_EQ(serial_port_number(port), 0); // closed
    EXPECT_EQ(port_table[1], nullptr);
    // 0x2FC is the modem control register of COM2 (base 0x2F8 plus 4).
    EXPECT_EQ(pc::inportb(0x2FC), 0x03); // DTR and RTS stay up for the board
    set_color(31);
    show_text("more");
    EXPECT_EQ(sent(link), "");
    EXPECT_EQ(console_text(), "Passed!\r\nmore");
}

// Closing the link is not hanging up: DTR and RTS stay raised and the session still counts as
// remote.
TEST_F(ScreenOutput, CloseKeepsTheCallAndOnlyWhileOnLine) {
    caller(true);
    close_remote_link();
    EXPECT_EQ(remote_link, nullptr);
    EXPECT_EQ(port_table[1], nullptr);
    EXPECT_EQ(pc::inportb(0x2FC), 0x03);
    EXPECT_EQ(session_info.remote_active, 1);
    close_remote_link(); // nothing left to close
    EXPECT_EQ(remote_link, nullptr);
}

struct CenterCase {
    int16_t width;
    size_t length;
    size_t spaces;
};

std::ostream& operator<<(std::ostream& out, const CenterCase& c) {
    return out << "width " << c.width << " length " << c.length;
}

class Centering : public ScreenOutput, public ::testing::WithParamInterface<CenterCase> {};

// The padded cases follow (width - length) / 2 + 1: width 80 and length 30 give 26. Width 100 and
// length 59 give 21, which just fits in 80 columns, while length 60 would need 81 and gets none.
TEST_P(Centering, PaddingByWidth) {
    const CenterCase& c = GetParam();
    pc::HostLink* link = caller(false);
    // Must come after caller(), which sets the width to 80.
    session_info.screen_width = c.width;
    std::string text;
    for (size_t i = 0; i < c.length; ++i) {
        // Running letters make a cut or shifted text show up in the comparison.
        text += static_cast<char>('A' + i % 26);
    }
    show_centered(text.c_str());
    const std::string expected = std::string(c.spaces, ' ') + text + "\r\n";
    EXPECT_EQ(sent(link), expected);
    EXPECT_EQ(console_text(), expected);
}

// A line that would pass 80 characters goes out whole and unpadded.
INSTANTIATE_TEST_SUITE_P(Widths, Centering,
                         ::testing::Values(CenterCase{80, 30, 26}, CenterCase{80, 78, 2},
                                           CenterCase{80, 79, 0}, CenterCase{80, 80, 0},
                                           CenterCase{80, 0, 41}, CenterCase{40, 10, 16},
                                           CenterCase{132, 30, 0}, CenterCase{132, 100, 0},
                                           CenterCase{100, 58, 22}, CenterCase{100, 59, 21},
                                           CenterCase{100, 60, 0}, CenterCase{80, 120, 0},
                                           CenterCase{0, 5, 0}));

} // namespace
