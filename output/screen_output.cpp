// Everything shown goes to the local console and, while the caller is on
// line, to the caller.

#include "output/screen_output.h"

#include <cstdio>
#include <cstring>

#include "output/serial.h"
#include "platform/console/console.h"
#include "session/session_file.h"

ColorScheme color_scheme = {};
// The full attribute, background included, on which each set_color builds; the console gets only
// part of its bits.
uint16_t text_attribute = 0;
// Null while no port is open; send_remote tests it before each byte.
SerialPort* remote_link = nullptr;

namespace {

constexpr ColorCode color_first_foreground = 30;
constexpr ColorCode color_last_foreground = 37;
constexpr ColorCode color_plain = 37; // every slot without ANSI

// PC colour of the foreground codes 30-37, by code - 30.
constexpr char pc_colors[] = "04261537";

constexpr uint16_t attribute_reset = 0x07; // light grey on black
constexpr uint16_t attribute_foreground = 0x07;
constexpr uint16_t attribute_bright = 0x08;
constexpr uint16_t attribute_background = 0x70;
constexpr uint16_t attribute_blink = 0x80;
// The background bits 0x70 are not among them: they stay in text_attribute and are masked off
// before the console call.
constexpr uint16_t attribute_console_bits =
    attribute_foreground | attribute_bright | attribute_blink;

constexpr int carrier_detect = 0x80;
constexpr int close_keep_call = 3; // DTR and RTS stay raised: the board keeps the call

constexpr size_t centered_capacity = 80; // characters of one screen line

// Works out the new attribute without touching the console or text_attribute, so the caller must
// store the result.
uint16_t changed_attribute(uint16_t attribute, ColorCode code) {
    switch (code) {
    case color_reset:
        return attribute_reset;
    case color_bright:
        return static_cast<uint16_t>(attribute | attribute_bright);
    case color_underline:
        return attribute;
    case color_blink:
        return static_cast<uint16_t>(attribute | attribute_blink);
    // Swaps the two colours and keeps bright and blink: 0x1E has foreground 6 and background 1 and
    // becomes 0x69.
    case color_reverse: {
        uint16_t foreground = attribute & attribute_foreground;
        uint16_t background = static_cast<uint16_t>((attribute & attribute_background) >> 4);
        uint16_t kept =
            attribute & static_cast<uint16_t>(~(attribute_foreground | attribute_background));
        return static_cast<uint16_t>(kept | (foreground << 4) | background);
    }
    case color_concealed:
        return 0;
    default:
        break;
    }
    if (code >= color_first_foreground && code <= color_last_foreground) {
        // The digit is the PC colour, as ANSI and the PC number red and blue differently: code 31
        // picks '4', code 34 picks '1'.
        uint16_t color = static_cast<uint16_t>(pc_colors[code - color_first_foreground] - '0');
        // Only the three colour bits are replaced, so a bright or blink set earlier stays on.
        return static_cast<uint16_t>((attribute & ~attribute_foreground) | color);
    }
    return attribute; // no local meaning; an ANSI caller still gets the sequence
}

} // namespace

void init_color_scheme() {
    // ansi_enabled must be set before this call; a later change does not reach the slots until it
    // is called again.
    color_scheme = ColorScheme{color_plain, color_plain, color_plain, color_plain,
                               color_plain, color_plain, color_plain};
    if (session_info.ansi_enabled != 0) {
        color_scheme.summary = 36;
        color_scheme.fail = 31;
        color_scheme.info = 32;
        color_scheme.pass = 37;
        color_scheme.file = 34;
        color_scheme.action = 33;
        color_scheme.accent = 35;
    }
    text_attribute = 0;
}

void set_color(ColorCode code) {
    text_attribute = changed_attribute(text_attribute, code);
    console::set_attribute(static_cast<uint8_t>(text_attribute & attribute_console_bits));
    if (session_info.ansi_enabled != 0) {
        // Even the longest int, 11 characters with its sign, fits with the three fixed characters
        // and the terminator.
        char sequence[16];
        std::snprintf(sequence, sizeof sequence, "\x1b[%dm", static_cast<int>(code));
        send_remote(sequence);
    }
}

// Nothing is reset, so an earlier blink stays. From 0x07, slot 31 gives 0x0F and then 0x0C.
void set_bright(ColorCode slot) {
    set_color(color_bright);
    set_color(slot);
}

// The reset must come first; after the slot it would put the colour back to light grey.
void set_normal(ColorCode slot) {
    set_color(color_reset);
    set_color(slot);
}

void show_text(const char* text) {
    // The local console comes first and gets the whole text even if the caller drops during the
    // send.
    console::write(text, std::strlen(text));
    send_remote(text);
}

void show_centered(const char* text) {
    long width = session_info.screen_width;
    long length = static_cast<long>(std::strlen(text));
    // Signed values keep a text wider than the screen from wrapping around. Width 80 and length 20
    // give a padding of 31; width 132 and length 40 give 47, which passes 80 columns in total and
    // goes out unpadded.
    long padding = length < width - 1 ? (width - length) / 2 + 1 : 0;
    // A line that would pass the 80 columns goes out whole and unpadded:
    // cutting it would lose text, padding it would wrap it on the screen.
    if (padding > 0 && padding + length <= static_cast<long>(centered_capacity)) {
        char line[centered_capacity + 1];
        std::memset(line, ' ', static_cast<size_t>(padding));
        // The extra byte is the terminator, for which line has one byte beyond the 80 columns.
        std::memcpy(line + padding, text, static_cast<size_t>(length) + 1);
        show_text(line);
    } else {
        show_text(text);
    }
    show_text("\r\n");
}

void send_remote(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (session_info.remote_active == 0 || remote_link == nullptr) {
            return;
        }
        serial_put(static_cast<unsigned char>(*p), remote_link);
        // Carrier is tested after each byte, so a hang-up drops the rest of the text and later
        // calls send nothing.
        if ((serial_modem_status(remote_link) & carrier_detect) == 0) {
            // The link must be closed before the flag is cleared, since close_remote_link does
            // nothing once remote_active is 0.
            close_remote_link();
            session_info.remote_active = 0;
            return;
        }
    }
}

// Leaves remote_active set; clearing it is up to the caller, as send_remote does.
void close_remote_link() {
    if (session_info.remote_active != 0) {
        remote_link = serial_close(remote_link, close_keep_call);
    }
}

// Only forgets the link and closes no port, so an open one must go through close_remote_link
// first.
void reset_screen_output() {
    color_scheme = ColorScheme{};
    text_attribute = 0;
    remote_link = nullptr;
}
