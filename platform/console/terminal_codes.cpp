#include "platform/console/terminal_codes.h"

#include <string>

namespace console {

namespace {

// PC colour number (blue is bit 0, red bit 2) to ANSI colour offset
// (red is bit 0, blue bit 2).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace

void append_sgr(std::string& out, uint8_t attribute) {
    out += "\x1b[0";
    if ((attribute & 0x08) != 0) {
        out += ";1";
    }
    if ((attribute & 0x80) != 0) {
        out += ";5";
    }
    out += ';';
    out += std::to_string(30 + ansi_colour[attribute & 0x07]);
    int background = (attribute >> 4) & 0x07;
    if (background != 0) {
        out += ';';
        out += std::to_string(40 + ansi_colour[background]);
    }
    out += 'm';
}

void append_cursor_up(std::string& out, int rows) {
    out += "\x1b[";
    out += std::to_string(rows);
    out += 'A';
}

void append_cursor_column(std::string& out, int column) {
    out += "\x1b[";
    out += std::to_string(column + 1);
    out += 'G';
}

} // namespace console
