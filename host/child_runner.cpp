#include "host/child_runner.h"
#include "host/child_runner_internal.h"

#include <cstdlib>
#include <cstring>

#include "host/direct_video.h"
#include "host/multitasker.h"
#include "host/result_codes.h"
#include "output/report_log.h"
#include "platform/dos/errors.h"
#include "platform/dos/process.h"
#include "platform/pc/interrupts.h"

namespace {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
constexpr size_t screen_buffer_size = screen_rows * screen_columns * 2;

// How the local screen is held while a child runs; kept from "on" to the
// matching "off" of one run only.
enum class ScreenHold { none, saved, switched_off };
ScreenHold screen_hold = ScreenHold::none;
uint8_t* screen_buffer = nullptr;

void video_access_switch(uint8_t off) {
    pc::Regs regs;
    regs.ax = static_cast<uint16_t>(0x1200 | off); // alternate function select
    regs.bx = 0x0032;                              // BL 32h: CPU access to video RAM
    pc::int86(0x10, regs);
}

// Length of word 0 as the split below will cut it: up to the first space
// after the first character.
size_t first_word_length(const char* line) {
    if (line[0] == '\0') {
        return 0;
    }
    const char* space = std::strchr(line + 1, ' ');
    return space == nullptr ? std::strlen(line) : static_cast<size_t>(space - line);
}

// Cuts `copy` into words in place: every space from the second character
// on ends a word, so two spaces give an empty word and a trailing space an
// empty last word. Returns the number of words, or -1 when there are more
// than the vector holds.
int split_words(char* copy, size_t length, char* argv[argument_slots]) {
    int count = 1;
    argv[0] = copy;
    for (size_t i = 1; i < length; ++i) {
        if (copy[i] == ' ') {
            if (count == argument_slots - 1) {
                return -1;
            }
            copy[i] = '\0';
            argv[count++] = copy + i + 1;
        }
    }
    argv[count] = nullptr;
    return count;
}

void report_spawn_failure(const char* program) {
    switch (dos::error) {
    case dos::err_not_found:
        log_printf("%s not found in current directory,\n\r", program);
        log_printf("or in any PATH directory.\n\r");
        break;
    case dos::err_no_memory:
        log_printf("Not enough memory to execute %s\n\r", program);
        break;
    default:
        log_printf("Error #%d trying to spawn %s\r\n", dos::error, program);
        break;
    }
}

} // namespace

int split_command_words(char* copy, size_t length, char* argv[argument_slots]) {
    return split_words(copy, length, argv);
}

int active_video_page() {
    pc::Regs regs;
    regs.ax = 0x0F00; // get video mode: BH is the active page
    pc::int86(0x10, regs);
    return regs.bh();
}

void get_cursor(int& row, int& column) {
    pc::Regs regs;
    int page = active_video_page();
    regs.ax = 0x0300; // read cursor position
    regs.set_bh(static_cast<uint8_t>(page));
    pc::int86(0x10, regs);
    row = regs.dh() + 1;
    column = regs.dl() + 1;
}

void set_cursor(int row, int column) {
    pc::Regs regs;
    int page = active_video_page();
    regs.ax = 0x0200; // set cursor position
    regs.set_bh(static_cast<uint8_t>(page));
    regs.set_dh(static_cast<uint8_t>(row - 1));
    regs.set_dl(static_cast<uint8_t>(column - 1));
    pc::int86(0x10, regs);
}

void hold_local_screen(int on) {
    if (on) {
        if (host_multitasker == multitasker_desqview) {
            // DESQview alone: keep a copy of the screen and put it back
            // afterwards. Without memory for the copy, closing video
            // access is the next best way to keep the child off it.
            screen_buffer = static_cast<uint8_t*>(std::malloc(screen_buffer_size));
            if (screen_buffer != nullptr) {
                save_screen_region(1, 1, screen_rows, screen_columns, screen_buffer);
                screen_hold = ScreenHold::saved;
                return;
            }
        }
        video_access_switch(1);
        screen_hold = ScreenHold::switched_off;
        return;
    }

    switch (screen_hold) {
    case ScreenHold::saved:
        restore_screen_region(1, 1, screen_rows, screen_columns, screen_buffer);
        std::free(screen_buffer);
        screen_buffer = nullptr;
        break;
    case ScreenHold::switched_off:
        video_access_switch(0);
        break;
    case ScreenHold::none:
        // Nothing was held; switching access on again is harmless, except
        // under DESQview alone, where the switch is never touched.
        if (host_multitasker != multitasker_desqview) {
            video_access_switch(0);
        }
        break;
    }
    screen_hold = ScreenHold::none;
}

void reset_child_runner() {
    std::free(screen_buffer);
    screen_buffer = nullptr;
    screen_hold = ScreenHold::none;
}

int16_t run_command(const char* line) {
    if (line == nullptr) {
        dos::error = dos::err_invalid;
        return result_missing;
    }
    // A line the copy or the vector cannot hold is refused whole: a cut
    // line would be another command.
    size_t length = std::strlen(line);
    char copy[command_copy_size];
    char* argv[argument_slots];
    int words = -1;
    if (length < command_copy_size) {
        std::memcpy(copy, line, length + 1);
        words = split_words(copy, length, argv);
    }
    if (words < 0) {
        log_printf("Command line too long: %.*s\r\n", static_cast<int>(first_word_length(line)),
                   line);
        return result_refused;
    }

    int row = 0;
    int column = 0;
    get_cursor(row, column);
    release_time_slice();
    hold_local_screen(1);

    int result = 0;
    if (std::strchr(line, '<') != nullptr || std::strchr(line, '>') != nullptr) {
        result = dos::system(line);
    } else {
        result = dos::spawn(argv[0], argv);
        if (result == -1) {
            report_spawn_failure(argv[0]);
        }
    }

    hold_local_screen(0);
    release_time_slice();
    set_cursor(row, column);
    return static_cast<int16_t>(result);
}
