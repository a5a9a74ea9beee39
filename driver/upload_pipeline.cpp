/*
 * Carries one upload from its table entry to its report: sizes it, runs the steps that the options
 * ask for, counts it, reports it and writes its verdict record. upload_table and upload_refused
 * must be filled at the same index beforehand. Each step's result goes into the verdict through
 * note_step and also steers what runs next. report_completed adds the size difference to
 * batch_difference, which show_batch_totals prints, so the totals belong after the last upload.
 */
#include "driver/upload_pipeline.h"

#include <cstdint>
#include <cstdio>

#include "archive/ad_removal.h"
#include "archive/comment.h"
#include "archive/integrity_test.h"
#include "archive/kind_steps.h"
#include "archive/nested_archives.h"
#include "archive/path_join.h"
#include "archive/run_state.h"
#include "archive/upload_kinds.h"
#include "archive/virus_scan.h"
#include "driver/driver_state.h"
#include "driver/screens.h"
#include "driver/upload_list.h"
#include "driver/verdict_record.h"
#include "host/multitasker.h"
#include "host/result_codes.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "platform/dos/files.h"
#include "protocol/verdict_line.h"
#include "session/session_file.h"

namespace {

// "%-39s : %ld bytes\r\n" with a label formed from `label_format` and the name.
void show_size_line(const char* label_format, const char* name, int32_t size) {
    // Cuts the label to 39 characters, the width of the column below, so the colons line up.
    char label[40];
    std::snprintf(label, sizeof label, label_format, name);
    char line[96];
    std::snprintf(line, sizeof line, "%-39s : %ld bytes\r\n", label, static_cast<long>(size));
    show_text(line);
}

int32_t magnitude(int32_t value) {
    // The negation in 64 bits: the most negative 32-bit value has no positive twin.
    const int64_t wide = value < 0 ? -static_cast<int64_t>(value) : value;
    // INT32_MIN comes out as 2147483647, one short of its true size; all other values are exact.
    return static_cast<int32_t>(wide > INT32_MAX ? INT32_MAX : wide);
}

// Only a batch run deletes the file; otherwise it stays and the wording changes to Rejected.
void report_failed(const UploadEntry& entry, const char* path) {
    set_bright(color_scheme.fail);
    char line[64];
    if (batch_mode != 0) {
        std::snprintf(line, sizeof line, "Your Uploaded File %s Was Removed\r\n", entry.name);
        show_text(line);
        dos::unlink(path); // a deletion that fails changes nothing of the report
        log_printf("(*) %s Removed!\r\n", path);
    } else {
        std::snprintf(line, sizeof line, "Your Uploaded File %s Was Rejected\r\n", entry.name);
        show_text(line);
        log_printf("(*) %s Rejected!\r\n", path);
    }
}

void report_completed(const UploadEntry& entry, const char* path, int32_t size_before,
                      bool path_known) {
    set_bright(color_scheme.file);
    // Measured again after the steps, which may have rewritten the file; -1 stands for an unknown
    // path as well as a file that cannot be opened.
    const int32_t size_after = path_known ? upload_size(path) : -1;
    show_size_line("Completed %-12.12s ", entry.name, size_after);
    set_normal(color_scheme.summary);
    // Returns before batch_difference is touched, so an unknown size does not count as a saving.
    if (size_after == -1) {
        show_text("  Internal Error                        : Uncalculated\r\n\n");
        log_printf("(*) %12s, Internal Error. Possible that file is full of ads.\r\n", entry.name);
        log_printf("(*)                               or that file does not exist.\r\n");
        return;
    }
    // 32-bit arithmetic, as the sizes are kept; wraps rather than traps.
    const int32_t size_difference = static_cast<int32_t>(static_cast<uint32_t>(size_before) -
                                                         static_cast<uint32_t>(size_after));
    // Positive means the file shrank: 5000 bytes before and 4200 after add 800, while 5000 and
    // 5300 add -300.
    batch_difference = static_cast<int32_t>(static_cast<uint32_t>(batch_difference) +
                                            static_cast<uint32_t>(size_difference));
    if (size_difference == 0) {
        show_text("  No savings                            : 0 bytes\r\n\n");
        log_printf("(*) %s, No savings, 0 byte difference\r\n", entry.name);
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "  %-37s : %ld bytes\r\n\n",
                  size_difference > 0 ? "For a savings of " : "For a loss of",
                  static_cast<long>(magnitude(size_difference)));
    show_text(line);
    log_printf("(*) %s %-s %ld bytes\r\n", entry.name, size_difference > 0 ? "Saved " : "Loss ",
               static_cast<long>(magnitude(size_difference)));
}

} // namespace

// -1 cannot be mistaken for an empty file, which gives 0; the handle is closed before returning.
int32_t upload_size(const char* path) {
    const int handle = dos::open(path, dos::open_read | dos::open_binary);
    if (handle < 0) {
        return -1;
    }
    const int32_t size = dos::filelength(handle);
    dos::close(handle);
    return size;
}

void process_upload(int index) {
    UploadEntry& entry = upload_table[index];
    const RefusedPath& refused = upload_refused[index];
    // Both start as passed, so a step that is switched off does not hold back later ones or count
    // as a failure.
    int16_t stage_result = result_passed;
    int16_t scan_result = result_passed;
    UploadVerdict verdict = {};
    release_time_slice();

    current_kind = classify_upload(entry.name); // upper-cases the name too
    if (batch_mode == 0) {
        log_printf("\r\n%s\r\n", separator_line);
    }
    log_printf("Verifing -> %-12s", entry.name);

    char path[refused_path_size] = {};
    // join_path runs only for an entry that was not refused, as a refused one has its directory
    // emptied.
    const bool path_known =
        refused.refused == 0 && join_path(path, sizeof path, entry.directory, entry.name) == 0;
    set_bright(color_scheme.file);
    const int32_t size_before = path_known ? upload_size(path) : -1;
    show_size_line("Processing %-12.12s ", entry.name, size_before);
    if (batch_mode == 0) {
        log_printf(" Uploaded By %-s #%d", session_info.alias, session_info.user_number);
    }
    log_printf(" \r\n");

    if (!path_known) {
        // A path that could only be cut into another directory, or handed on
        // as more than one word: the upload is not found, and the sysop
        // learns its path. It was never looked at, so the run cannot end as
        // if nothing had failed: no file could be named from the path.
        stage_result = result_missing;
        exit_status = exit_no_file;
        // With no refusal recorded, it was join_path that failed, which is noted as too deep.
        verdict.path_refused = refused.refused != 0 ? refused.refused : refused_too_deep;
        show_not_found(index);
        log_printf(refused.refused == refused_too_deep ? "<*> Path too long: %s\r\n"
                                                       : "<*> Name not usable: %s\r\n",
                   refused.path);
    } else {
        if (opt_test != 0) {
            stage_result = note_step(verdict.test, test_integrity(entry.directory, entry.name, 0));
            // The virus scan waits for a passed integrity test, and the nested search for both; a
            // step held back keeps ran at 0 in the verdict.
            if (stage_result == result_passed) {
                scan_result = note_step(verdict.scan, scan_upload(entry.directory, entry.name, 0));
            }
            if (stage_result == result_passed && scan_result == result_passed &&
                steps_for(current_kind).nested) {
                stage_result =
                    note_step(verdict.nested, static_cast<int16_t>(search_nested_archives()));
            }
            // One notice covers the test, scan and nested search, whichever of them reported the
            // file missing.
            if ((stage_result != result_passed || scan_result != result_passed) &&
                (stage_result == result_missing || scan_result == result_missing)) {
                show_not_found(index);
            }
        }
        // The nested search leaves the kind of the last file it met.
        current_kind = classify_upload(entry.name);
        if (stage_result == result_passed && opt_comment != 0) {
            stage_result =
                note_step(verdict.comment, stamp_comment(entry.directory, entry.name, 0));
        }
        // A comment step that did not pass also stops the ad removal, since stage_result now holds
        // its result.
        if (stage_result == result_passed && opt_ads != 0) {
            stage_result = note_step(verdict.ads, remove_ads(entry.directory, entry.name, 0));
        }
    }

    // A stage_result of result_missing counts on neither side, and a batch run leaves failed_count
    // alone.
    if (stage_result == result_passed && scan_result == result_passed) {
        ++passed_count;
    } else if (stage_result != result_missing && batch_mode == 0) {
        ++failed_count;
    }

    // This sign test matches the outcome written to the verdict record below, so the two must
    // change together.
    if (stage_result > 0) {
        report_failed(entry, path);
    } else {
        report_completed(entry, path, size_before, path_known);
    }
    write_verdict_record(entry.name, verdict,
                         stage_result <= 0 ? protocol::outcome_completed
                         : batch_mode != 0 ? protocol::outcome_removed
                                           : protocol::outcome_rejected);

    // Runs for every outcome, so the next upload finds none of this one's work files.
    clean_work_dir();
    if (batch_mode == 0) {
        log_printf("%s\r\n\n", separator_line);
    }
}

void show_batch_totals() {
    set_bright(color_scheme.summary);
    char line[64];
    std::snprintf(line, sizeof line, "Files processed        : %d\r\n", upload_count);
    show_text(line);
    // Zero can also mean that savings and losses cancelled out, such as 500 and -500.
    if (batch_difference == 0) {
        show_text("No savings             : 0 bytes\r\n\n");
        log_printf("(*) BATCH: No savings, 0 byte difference\r\n");
    } else {
        // The sign picks the wording and magnitude drops it: -2048 prints as a loss of 2048 bytes.
        std::snprintf(line, sizeof line, "For a %-10s       : %ld bytes\r\n\n",
                      batch_difference > 0 ? "savings of" : "loss of",
                      static_cast<long>(magnitude(batch_difference)));
        show_text(line);
        log_printf("(*) BATCH: %-s %ld bytes\r\n",
                   batch_difference > 0 ? "Total Saved" : "Total Loss",
                   static_cast<long>(magnitude(batch_difference)));
    }
    log_printf("%s\r\n\n", separator_line);
}
