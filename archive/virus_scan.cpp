#include "archive/virus_scan.h"

#include "archive/kind_steps.h"
#include "archive/path_join.h"
#include "archive/run_state.h"
#include "archive/step_common.h"
#include "archive/work_state.h"
#include "host/child_runner.h"
#include "host/result_codes.h"
#include "output/report_log.h"
#include "output/screen_output.h"

static constexpr const char* scan_label = "Scanning %s for viruses";

// An extractor that did not run to its end: it could not be started, or a
// signal ended it (the return-code word's termination type is not 0).
static bool extraction_cut_short(int16_t result) {
    return result == result_missing || (result > 0 && (result & 0xFF00) != 0);
}

// Extracts an archive upload and builds the scanner's line. The archiver's
// own exit code is not looked at: the scanner decides on whatever the work
// directory holds (the adapters leave a damaged archive there whole). But
// an extractor that never ran to its end left nothing to scan, and the
// empty directory must not pass the upload: its result comes back then.
// Returns 0, that result, or the refusal when a line cannot be built, so
// that an upload that was never extracted is never reported clean.
static int16_t prepare_archive_scan(const KindSteps& steps, const char* path, char* line,
                                    size_t capacity, bool& extraction_failed) {
    char work[path_size] = {};
    if (work_dir_argument(work, sizeof work) != 0) {
        return refuse_line(steps.extract);
    }
    const ToolArguments values = {.upload_path = path, .work_dir = work};
    if (build_command(line, capacity, steps.extract, values) < 0) {
        return refuse_line(steps.extract);
    }
    // The note stays unless the extractor vouches for every member; one
    // that cannot be left means nothing may be scanned as extracted.
    if (open_extraction_note() != 0) {
        extraction_failed = true;
        return result_refused;
    }
    const int16_t extracted = run_command(line);
    if (extraction_cut_short(extracted)) {
        extraction_failed = true;
        return extracted;
    }
    if (build_command(line, capacity, steps.scan_row, values) < 0) {
        return refuse_line(steps.scan_row);
    }
    return result_passed;
}

static void log_scan_failure(int16_t result) {
    log_printf("<!> FAILED Virus Scan\r\n");
    log_printf("    SCAN.EXE returned an error code of %d\r\n", result);
    switch (result) {
    case 1:
        log_printf("      Virus Detected!!\r\n");
        break;
    case 2:
        log_printf("      Abnormal program termination\r\n");
        log_printf("      Most likely a memory problem\r\n");
        break;
    case 3:
        log_printf("      Uncertified file\r\n");
        break;
    default:
        break;
    }
}

int16_t scan_upload(const char* directory, const char* name, uint8_t nested) {
    const KindSteps& steps = steps_for(current_kind);
    if (steps.scan == ScanPlan::none) {
        return result_passed;
    }
    char path[path_size] = {};
    const bool path_fits = join_path(path, sizeof path, directory, name) == 0;
    if (path_fits && !file_exists(path)) {
        return result_missing;
    }
    status_line(scan_label, name, nested);
    int16_t result = result_passed;
    bool extraction_failed = false;
    if (!path_fits) {
        result = refuse_path(name);
    } else if (steps.scan == ScanPlan::skipped) {
        set_bright(color_scheme.pass);
        log_printf("(*) Skipped Virus Scan\r\n");
        show_text("Skipped!\r\n");
        return result_passed;
    } else {
        char line[command_copy_size] = {};
        if (steps.scan == ScanPlan::extracted) {
            result = prepare_archive_scan(steps, path, line, sizeof line, extraction_failed);
        } else if (build_command(line, sizeof line, steps.scan_row, {.upload_path = path}) < 0) {
            result = refuse_line(steps.scan_row);
        }
        if (result == result_passed) {
            result = run_command(line);
        }
    }
    if (result == result_passed) {
        set_bright(color_scheme.pass);
        show_text("Passed!\r\n");
        log_printf("(*) Passed Virus Scan\r\n");
        return result_passed;
    }
    begin_failure("FAILED!\r\n");
    if (extraction_failed) {
        log_printf("<!> FAILED Virus Scan\r\n");
        log_printf("    The archive was not extracted: error code %d\r\n", result);
    } else {
        log_scan_failure(result);
    }
    finish_failure(exit_virus_scan);
    return result;
}
