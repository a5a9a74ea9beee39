/*
 * Runs the archiver line that adds a comment file to an upload, chosen through the step row of
 * current_kind, which must be set before the call. The paths are built first, then checked for
 * existence, and only then is a command built and run. Refusals and the tool's own result end up
 * in one code, which picks the pass message or the shared failure ending.
 */
#include "archive/comment.h"

#include "archive/kind_steps.h"
#include "archive/path_join.h"
#include "archive/run_state.h"
#include "archive/step_common.h"
#include "host/child_runner.h"
#include "host/result_codes.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "session/session_file.h"

static constexpr const char* comment_label = "Adding BBS comment to %s";

int16_t stamp_comment(const char* directory, const char* name, uint8_t nested) {
    const KindSteps& steps = steps_for(current_kind);
    char path[path_size] = {};
    char comment_file[path_size] = {};
    const bool paths_fit =
        join_path(path, sizeof path, directory, name) == 0 &&
        prefix_path(comment_file, sizeof comment_file, session_info.log_dir, "KRO-SCAN.CMT") == 0;
    int16_t result = result_passed;
    // A path that does not fit cannot be tested for existence, so a kind with a comment row fails
    // here instead of passing as if a file were missing.
    if (!paths_fit) {
        if (steps.comment == ToolRow::none) {
            return result_passed;
        }
        status_line(comment_label, name, nested);
        result = refuse_path(name);
    } else {
        if (!file_exists(path) || !file_exists(comment_file)) {
            return result_passed;
        }
        if (steps.comment == ToolRow::none) {
            return result_passed;
        }
        char line[command_copy_size] = {};
        const int built = build_command(line, sizeof line, steps.comment,
                                        {.upload_path = path, .data_file = comment_file});
        status_line(comment_label, name, nested);
        result = built < 0 ? refuse_line(steps.comment) : run_command(line);
    }
    if (result == result_passed) {
        set_bright(color_scheme.pass);
        show_text("Comment Added!\r\n");
        log_printf("(*) Comment Added\r\n");
        return result_passed;
    }
    begin_failure("Comment Failed!\r\n");
    log_printf("<%d> Error Adding Comment\r\n", result);
    finish_failure(exit_comment);
    return result;
}
