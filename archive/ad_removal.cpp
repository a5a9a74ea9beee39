#include "archive/ad_removal.h"

#include "archive/kind_steps.h"
#include "archive/listing_parse.h"
#include "archive/path_join.h"
#include "archive/run_state.h"
#include "archive/step_common.h"
#include "host/child_runner.h"
#include "host/result_codes.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "platform/dos/files.h"
#include "session/session_file.h"
#include "session/settings_record.h"

namespace {

constexpr const char* removal_label = "Removing BBS ads from %s";
constexpr const char* listing_name = "KR-TEMP.LST";

struct RemovalPaths {
    char upload[path_size] = {};
    char ad_list[path_size] = {};
    char work[path_size] = {};    // the work directory as the lines take it
    char listing[path_size] = {}; // the listing file in the work directory
    bool have_work = false;       // `work` and `listing` are usable
};

// The listing row runs before the status line; its result is not looked
// at. A stale listing is removed first so that only what this archiver
// wrote can ever be reported. Returns 0, or the refusal.
int16_t run_listing(const KindSteps& steps, RemovalPaths& paths) {
    if (!paths.have_work) {
        return refuse_line(steps.listing);
    }
    char line[command_copy_size] = {};
    const ToolArguments values = {
        .upload_path = paths.upload, .work_dir = paths.work, .data_file = paths.ad_list};
    if (build_command(line, sizeof line, steps.listing, values) < 0) {
        return refuse_line(steps.listing);
    }
    dos::unlink(paths.listing);
    run_command(line);
    return result_passed;
}

int16_t run_removal(const KindSteps& steps, const RemovalPaths& paths) {
    char line[command_copy_size] = {};
    const ToolArguments values = {.upload_path = paths.upload, .data_file = paths.ad_list};
    if (build_command(line, sizeof line, steps.removal, values) < 0) {
        return refuse_line(steps.removal);
    }
    return run_command(line);
}

} // namespace

int16_t remove_ads(const char* directory, const char* name, uint8_t nested) {
    const KindSteps& steps = steps_for(current_kind);
    RemovalPaths paths;
    const bool paths_fit =
        join_path(paths.upload, sizeof paths.upload, directory, name) == 0 &&
        prefix_path(paths.ad_list, sizeof paths.ad_list, session_info.log_dir, "KRO-SCAN.ADS") == 0;
    paths.have_work = work_dir_argument(paths.work, sizeof paths.work) == 0 &&
                      join_path(paths.listing, sizeof paths.listing, work_dir, listing_name) == 0;
    int16_t result = result_passed;
    if (!paths_fit) {
        if (steps.removal == ToolRow::none) {
            return result_passed;
        }
        status_line(removal_label, name, nested);
        result = refuse_path(name);
    } else {
        if (!file_exists(paths.upload) || !file_exists(paths.ad_list)) {
            return result_passed;
        }
        if (steps.removal == ToolRow::none) {
            return result_passed;
        }
        if (steps.listing != ToolRow::none) {
            result = run_listing(steps, paths);
        }
        status_line(removal_label, name, nested);
        if (result == result_passed) {
            result = run_removal(steps, paths);
        }
    }
    if (result != result_passed) {
        begin_failure("Removal Failed!\r\n");
        log_printf("<%d> Error Removing Ads\r\n", result);
        finish_failure(exit_ad_removal);
        return result;
    }
    set_bright(color_scheme.pass);
    log_printf("(*) Ad Removal\r\n");
    if (!paths.have_work) {
        return result_passed;
    }
    if (steps.listing == ToolRow::none) {
        // These archivers write no listing: a file of that name is not
        // theirs and is never reported.
        dos::unlink(paths.listing);
        return result_passed;
    }
    report_removed_ads(paths.listing, current_kind);
    return result_passed;
}
