/*
 * Runs the archiver's test on one file and turns the outcome into a stage result, a screen message
 * and a log line. The nested search also calls it for files in the work directory, after setting
 * current_kind. A missing file gives its own result, which that search passes over without failing
 * the upload.
 */
#include "archive/integrity_test.h"

#include "archive/kind_steps.h"
#include "archive/path_join.h"
#include "archive/run_state.h"
#include "archive/step_common.h"
#include "host/child_runner.h"
#include "host/result_codes.h"
#include "output/report_log.h"
#include "output/screen_output.h"

static constexpr const char* test_label = "Testing %s for CRC errors";

int16_t test_integrity(const char* directory, const char* name, uint8_t nested) {
    const KindSteps& steps = steps_for(current_kind);
    char path[path_size] = {};
    int16_t result = result_passed;
    if (join_path(path, sizeof path, directory, name) != 0) {
        // Whether it exists cannot even be asked: a failure, never "missing".
        if (steps.test == ToolRow::none) {
            return result_passed;
        }
        status_line(test_label, name, nested);
        result = refuse_path(name);
    } else {
        // This comes before the check for a test row, so a missing upload gives result_missing
        // even for a kind with nothing to test.
        if (!file_exists(path)) {
            return result_missing;
        }
        if (steps.test == ToolRow::none) {
            return result_passed;
        }
        char line[command_copy_size] = {};
        const int built = build_command(line, sizeof line, steps.test, {.upload_path = path});
        status_line(test_label, name, nested);
        result = built < 0 ? refuse_line(steps.test) : run_command(line);
    }
    if (result == result_passed) {
        set_bright(color_scheme.pass);
        show_text("Passed!\r\n");
        log_printf("(*) Passed Crc\r\n");
        return result_passed;
    }
    begin_failure("FAILED!\r\n");
    log_printf("<%d> Failed Crc\r\n", result);
    finish_failure(exit_session_or_test);
    return result;
}
