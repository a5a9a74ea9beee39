/*
 * Gives the archive steps one way to refuse, to fail and to test for files. A refusal only logs
 * and returns its code; the step then runs begin_failure, its own log line and finish_failure in
 * that order, which sets exit_status last.
 */
#include "archive/step_common.h"

#include <cstring>

#include "archive/path_join.h"
#include "archive/run_state.h"
#include "host/result_codes.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "platform/dos/files.h"
#include "session/settings_record.h"

int16_t refuse_line(ToolRow row) {
    const ToolCommand* command = tool_command(row);
    log_printf("Command line too long: %s\r\n", command != nullptr ? command->tool : "?");
    return result_refused;
}

int16_t refuse_path(const char* name) {
    log_printf("Path too long: %s\r\n", name);
    return result_refused;
}

void begin_failure(const char* screen_text) {
    set_bright(color_scheme.fail);
    show_text(screen_text);
}

void finish_failure(int16_t status) {
    set_color(color_reset);
    exit_status = status;
}

int work_dir_argument(char* out, size_t capacity) {
    const size_t length = strnlen(work_dir, sizeof work_dir);
    // A length equal to sizeof work_dir means that no terminator was found.
    if (length == 0 || length >= sizeof work_dir || length >= capacity) {
        if (capacity > 0) {
            out[0] = '\0';
        }
        return -1;
    }
    std::memcpy(out, work_dir, length);
    out[length] = '\0';
    // "C:\" becomes "C:" and "\" becomes empty; the backslash in the tool formats turns both into
    // a root again.
    if (is_path_separator(out[length - 1])) {
        out[length - 1] = '\0';
    }
    return 0;
}

bool file_exists(const char* path) {
    unsigned attributes = 0;
    return dos::get_attributes(path, attributes) == 0 && (attributes & dos::attr_directory) == 0;
}
