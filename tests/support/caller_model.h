#pragma once
// What the caller's terminal must receive, built step by step the way the
// screen channel sends it: colour requests as "\e[%dm" only for an ANSI
// caller, texts as they stand, centred lines padded for the caller's width.

#include <cstdio>
#include <string>

namespace kro_test {

struct Slots {
    int accent, action, file, pass, info, fail, summary;
};

inline Slots slots_for(bool ansi) {
    if (ansi) {
        return Slots{35, 33, 34, 37, 32, 31, 36};
    }
    return Slots{37, 37, 37, 37, 37, 37, 37};
}

struct CallerModel {
    bool ansi = true;
    int width = 80;
    Slots slot = slots_for(true);
    std::string bytes;

    explicit CallerModel(bool ansi_caller = true, int screen_width = 80)
        : ansi(ansi_caller), width(screen_width), slot(slots_for(ansi_caller)) {}

    void color(int code) {
        if (ansi) {
            bytes += "\x1b[" + std::to_string(code) + "m";
        }
    }
    void bright(int slot_code) {
        color(1);
        color(slot_code);
    }
    void normal(int slot_code) {
        color(0);
        color(slot_code);
    }
    void text(const std::string& t) { bytes += t; }
    void centered(const std::string& t) {
        const int length = static_cast<int>(t.size());
        if (length < width - 1) {
            bytes += std::string(static_cast<size_t>((width - length) / 2 + 1), ' ');
        }
        bytes += t;
        bytes += "\r\n";
    }
};

// printf into a std::string, for expected texts.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

} // namespace kro_test
