#include "driver/driver.h"

#include <cstdio>
#include <cstring>

#include "archive/nested_archives.h"
#include "archive/run_state.h"
#include "driver/command_line.h"
#include "driver/driver_state.h"
#include "driver/instance.h"
#include "driver/path_split.h"
#include "driver/screens.h"
#include "driver/upload_list.h"
#include "driver/upload_pipeline.h"
#include "host/direct_video.h"
#include "host/multitasker.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "output/serial.h"
#include "platform/console/console.h"
#include "platform/dos/process.h"
#include "platform/pc/machine.h"
#include "protocol/environment.h"
#include "session/session_file.h"
#include "session/settings_record.h"

namespace {

constexpr char batch_line[] = "================================================================";

[[noreturn]] void end_run(int status) {
    dos::exit_process(status);
}

// The table of a batch: one header in the log, then the list file's entries.
void build_batch_table(const UploadEntry& list_file, const RefusedPath& list_refused) {
    log_printf("\r\n%s\r\n", separator_line);
    log_printf("Processing Batch Upload By %-s #%d\r\n", session_info.alias,
               session_info.user_number);
    set_bright(color_scheme.summary);
    show_text("Processing Batch Upload\r\n\n");
    if (list_refused.refused != 0) {
        // Cutting the list's directory would open another directory's file.
        // The batch it names is never looked at: the run ends failed.
        show_list_open_error(list_refused.path);
        upload_count = 0;
        exit_status = exit_no_file;
    } else {
        upload_count = static_cast<int16_t>(read_upload_list(list_file.directory, list_file.name));
    }
    log_printf("%s\r\n", batch_line);
}

} // namespace

void driver_main(int argc, char** argv) {
    // The virtual PC stands under everything the program touches.
    dos::init_process();
    pc::boot();
    console::reset();

    reset_driver_state();
    reset_session_info();
    reset_upload_list();

    instance_number = instance_from_text(dos::getenv(protocol::instance_variable));
    name_session_file(instance_number, session_file_name, sizeof session_file_name);

    if (read_session_file(session_file_name) != 0) {
        char message[40];
        std::snprintf(message, sizeof message, "\nNo %s File\n", session_file_name);
        console::puts(message);
        end_run(exit_session_or_test);
    }

    init_direct_video();
    detect_multitaskers();
    passed_count = 0;
    failed_count = 0;
    exit_status = exit_ok;
    init_color_scheme();

    prepare_work_dir(instance_number);

    const int parse_result = parse_command_line(argc, argv, file_argument);

    if (argc <= 1) {
        // Usage only: nothing of it reaches the caller, the port stays shut.
        session_info.remote_active = 0;
        show_usage();
        end_run(exit_status);
    }

    open_remote_link();

    reset_upload_list();

    UploadEntry argument_entry = {};
    RefusedPath argument_refused = {};
    make_upload_entry(file_argument, argument_entry, argument_refused);
    if (parse_result != 0 || !has_base_name(argument_entry.name)) {
        show_usage();
        close_remote_link();
        end_run(exit_no_file);
    }

    show_banner();

    if (batch_mode != 0) {
        build_batch_table(argument_entry, argument_refused);
    } else {
        upload_table[0] = argument_entry;
        upload_refused[0] = argument_refused;
        upload_count = 1;
    }

    current_kind = UploadKind::none;
    if (opt_test == 0 && opt_comment == 0 && opt_ads == 0) {
        opt_test = 1;
        opt_comment = 1;
        opt_ads = 1;
    }

    // A run that was killed (the BBS ends a node whose caller dropped)
    // leaves its work directory as it was; what it left is no part of this
    // run's uploads, so the directory starts empty.
    clean_work_dir();

    for (int i = 0; i < upload_count; ++i) {
        process_upload(i);
    }

    if (batch_mode != 0) {
        show_batch_totals();
    }

    release_time_slice();
    show_closing();
    set_color(color_reset);
    show_text("    \r\n");
    close_remote_link();
    end_run(exit_status);
}
