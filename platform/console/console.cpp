#include "platform/console/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/console/cp437_utf8.h"
#include "platform/console/terminal_codes.h"
#include "platform/pc/host_link.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"

namespace console {

namespace {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
constexpr size_t row_bytes = screen_columns * 2;
constexpr size_t page_bytes = 0x1000;
constexpr uint8_t default_attribute = 0x07;
constexpr uint8_t written_bits = 0x8F; // foreground, bright, blink
constexpr int sgr_unknown = -1;

struct ConsoleState {
    bool ready = false;    // the device has been detected
    int fd = 1;            // host descriptor
    bool terminal = false; // fd is a terminal: SGR and cursor moves
    bool utf8 = false;     // the locale wants code page 437 as UTF-8
    uint8_t attribute = default_attribute;
    int shown_attribute = sgr_unknown; // attribute the terminal shows now
    uint32_t cursor_sets_seen = 0;     // BIOS cursor moves already followed
    // Where the terminal's cursor stands, in the PC's rows and columns. The
    // PC's screen may begin on any line of the terminal, so the terminal
    // is only ever moved by differences from here, never to a place of
    // its own.
    int shown_row = 0;
    int shown_column = 0;
};

ConsoleState state;

bool locale_is_utf8() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            // The first one set decides, as for setlocale().
            std::string lowered(value);
            for (char& c : lowered) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            return lowered.find("utf-8") != std::string::npos ||
                   lowered.find("utf8") != std::string::npos;
        }
    }
    return false;
}

uint16_t shown_segment() {
    return pc::video_mode() == 7 ? pc::mono_video_segment : pc::colour_video_segment;
}

// Where the active page starts in its video RAM.
size_t page_offset() {
    size_t offset = static_cast<size_t>(pc::active_page()) * page_bytes;
    return offset + screen_rows * row_bytes > pc::video_ram_size ? 0 : offset;
}

uint8_t* screen() {
    return pc::video_ram(shown_segment()) + page_offset();
}

void scroll_up(uint8_t* ram) {
    std::memmove(ram, ram + row_bytes, (screen_rows - 1) * row_bytes);
    uint8_t* last = ram + (screen_rows - 1) * row_bytes;
    for (size_t i = 0; i < row_bytes; i += 2) {
        last[i] = ' ';
        last[i + 1] = default_attribute;
    }
}

// A byte a terminal would act on instead of showing: the C0 controls (the
// console handles CR, LF, BEL and BS itself; a TAB is one cell like any
// other character, and a terminal would jump to its next tab stop), DEL,
// and outside UTF-8 the C1 range, which some terminals take as controls.
bool terminal_control(uint8_t byte) {
    return byte < 0x20 || byte == 0x7F || (!state.utf8 && byte >= 0x80 && byte < 0xA0);
}

void append_glyph(std::string& out, uint8_t byte) {
    if (state.terminal && terminal_control(byte)) {
        // Video RAM shows these as glyphs, and so does the terminal: text
        // from outside (a caller's name) never moves, clears or retitles
        // the sysop's screen.
        if (state.utf8) {
            char glyph[3];
            out.append(glyph, cp437_glyph_to_utf8(byte, glyph));
        } else {
            out += '?';
        }
        return;
    }
    if (state.utf8) {
        char glyph[3];
        size_t length = cp437_to_utf8(byte, glyph);
        out.append(glyph, length);
    } else {
        out += static_cast<char>(byte);
    }
}

void append_attribute(std::string& out, uint8_t attribute) {
    if (state.terminal && state.shown_attribute != attribute) {
        append_sgr(out, attribute);
        state.shown_attribute = attribute;
    }
}

// Moves the terminal's cursor from where it stands to a PC row and column:
// down by line feeds (which scroll the terminal where the PC's screen goes
// on below its last line), up by cursor-up, and to the column within the
// line. Nothing is sent when it stands there already.
void append_move(std::string& out, int row, int column) {
    if (row > state.shown_row) {
        out.append(static_cast<size_t>(row - state.shown_row), '\n');
        append_cursor_column(out, column);
    } else if (row < state.shown_row) {
        append_cursor_up(out, state.shown_row - row);
        append_cursor_column(out, column);
    } else if (column != state.shown_column) {
        append_cursor_column(out, column);
    }
    state.shown_row = row;
    state.shown_column = column;
}

void send(const std::string& out) {
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(state.fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // a console that is gone loses the text; the run goes on
        }
        done += static_cast<size_t>(n);
    }
}

// Where the console goes when the caller holds both standard output and
// standard error; opened once for the whole run.
int discard_fd() {
    static int discard = -1;
    if (discard < 0) {
        discard = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    return discard >= 0 ? discard : 2;
}

void ensure_ready() {
    if (!state.ready) {
        reset();
    }
}

// Region restores and other writes to video RAM by the program.
void video_written(uint16_t segment, uint16_t offset, size_t count) {
    if (!state.terminal || count == 0) {
        return;
    }
    long written = (static_cast<long>(segment) << 4) + offset;
    long shown = (static_cast<long>(shown_segment()) << 4) + static_cast<long>(page_offset());
    long start = written - shown;
    long end = start + static_cast<long>(count) - 1;
    long screen_end = static_cast<long>(screen_rows * row_bytes) - 1;
    if (end < 0 || start > screen_end) {
        return;
    }
    start = start < 0 ? 0 : start;
    end = end > screen_end ? screen_end : end;
    repaint_rows(static_cast<int>(start / static_cast<long>(row_bytes)),
                 static_cast<int>(end / static_cast<long>(row_bytes)));
}

// `stdout_text`: a text of the program's standard output, where the run
// time's text mode made every LF a CR LF, so a line feed goes to the first
// column of the next line as DOS's console showed it.
void write_text(const char* text, size_t count, bool stdout_text) {
    ensure_ready();
    uint8_t* ram = screen();
    uint8_t row = 0;
    uint8_t column = 0;
    pc::bios_cursor(row, column);
    if (row >= screen_rows) {
        row = screen_rows - 1;
    }
    if (column >= screen_columns) {
        column = screen_columns - 1;
    }
    std::string out;
    out.reserve(count * 3 + 32);
    uint32_t cursor_sets = pc::bios_cursor_set_count();
    if (state.terminal && cursor_sets != state.cursor_sets_seen) {
        append_move(out, row, column);
    }
    state.cursor_sets_seen = cursor_sets;
    auto line_feed = [&]() {
        if (row + 1 < screen_rows) {
            ++row;
        } else {
            scroll_up(ram);
        }
    };
    for (size_t i = 0; i < count; ++i) {
        auto byte = static_cast<uint8_t>(text[i]);
        switch (byte) {
        case '\r':
            column = 0;
            out += '\r';
            break;
        case '\n':
            line_feed();
            if (stdout_text) {
                column = 0;
                out += state.terminal ? "\r\n" : "\n";
                break;
            }
            out += '\n';
            // A terminal that turns LF into CR LF must not lose the column.
            if (state.terminal && column != 0) {
                append_cursor_column(out, column);
            }
            break;
        case '\a':
            out += '\a';
            break;
        case '\b':
            if (column > 0) {
                --column;
            }
            out += '\b';
            break;
        default: {
            uint8_t* cell = ram + row * row_bytes + column * 2;
            auto cell_attribute =
                static_cast<uint8_t>((state.attribute & written_bits) | (cell[1] & ~written_bits));
            cell[0] = byte;
            cell[1] = cell_attribute;
            append_attribute(out, cell_attribute);
            append_glyph(out, byte);
            if (++column == screen_columns) {
                column = 0;
                line_feed();
                // A terminal holds its wrap until the next character (a CR
                // LF then gives one line, not the PC's two) and a wider one
                // does not wrap at all: move it to where the PC now stands.
                if (state.terminal) {
                    out += "\r\n";
                }
            }
            break;
        }
        }
    }
    pc::set_bios_cursor(row, column);
    state.shown_row = row;
    state.shown_column = column;
    send(out);
}

} // namespace

void write(const char* text, size_t count) {
    write_text(text, count, false);
}

void puts(const char* text) {
    write_text(text, std::strlen(text), true);
}

void set_attribute(uint8_t attribute) {
    ensure_ready();
    state.attribute = attribute;
}

uint8_t attribute() {
    ensure_ready();
    return state.attribute;
}

int output_fd() {
    ensure_ready();
    return state.fd;
}

void repaint_rows(int top, int bottom) {
    ensure_ready();
    if (!state.terminal) {
        return;
    }
    if (top < 0) {
        top = 0;
    }
    if (bottom >= screen_rows) {
        bottom = screen_rows - 1;
    }
    if (top > bottom) {
        return;
    }
    const uint8_t* ram = screen();
    std::string out;
    out.reserve(static_cast<size_t>(bottom - top + 1) * (screen_columns * 12) + 32);
    for (int row = top; row <= bottom; ++row) {
        append_move(out, row, 0);
        const uint8_t* cells = ram + row * row_bytes;
        for (int column = 0; column < screen_columns; ++column) {
            append_attribute(out, cells[column * 2 + 1]);
            append_glyph(out, cells[column * 2]);
        }
        // Back to the row's start: a terminal of 80 columns holds its wrap.
        out += '\r';
        state.shown_column = 0;
    }
    uint8_t row = 0;
    uint8_t column = 0;
    pc::bios_cursor(row, column);
    append_move(out, row, column);
    send(out);
}

void reset() {
    int fd = 1;
    if (pc::caller_link_uses_fd(1)) {
        // Under a getty or a super-server standard error is the caller's
        // line too: the sysop's console then has no place of its own.
        fd = pc::caller_link_uses_fd(2) ? discard_fd() : 2;
    }
    set_output(fd, isatty(fd) == 1, locale_is_utf8());
}

void set_output(int fd, bool is_terminal, bool utf8) {
    state = ConsoleState{};
    state.ready = true;
    state.fd = fd;
    state.terminal = is_terminal;
    state.utf8 = utf8;
    state.cursor_sets_seen = pc::bios_cursor_set_count();
    uint8_t row = 0;
    uint8_t column = 0;
    pc::bios_cursor(row, column);
    state.shown_row = row;
    state.shown_column = column;
    pc::set_video_write_observer(video_written);
}

} // namespace console
