#pragma once
// Everything shown goes to the local console and, while the caller is on
// line, to the caller, with ANSI colour when the caller's terminal takes it.

#include <cstdint>

struct SerialPort;

// A colour request with the meaning of an ANSI SGR parameter.
using ColorCode = int16_t;
constexpr ColorCode color_reset = 0;
constexpr ColorCode color_bright = 1;
constexpr ColorCode color_underline = 4;
constexpr ColorCode color_blink = 5;
constexpr ColorCode color_reverse = 7;
constexpr ColorCode color_concealed = 8;

struct ColorScheme {
    ColorCode accent;
    ColorCode action;
    ColorCode file;
    ColorCode pass;
    ColorCode info;
    ColorCode fail;
    ColorCode summary;
};

extern ColorScheme color_scheme;
extern uint16_t text_attribute;
extern SerialPort* remote_link; // RemoteLink

void init_color_scheme();
void set_color(ColorCode code);
// A scheme slot bright (code 1, then the slot) or plain (code 0, then the
// slot): the two ways every screen line picks its colour.
void set_bright(ColorCode slot);
void set_normal(ColorCode slot);
void show_text(const char* text);
void show_centered(const char* text);
void send_remote(const char* text);
void close_remote_link();
void reset_screen_output(); // scheme zero, attribute 0, link empty
