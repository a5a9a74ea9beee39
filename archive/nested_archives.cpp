#include "archive/nested_archives.h"

#include <cstdio>
#include <cstring>

#include "archive/integrity_test.h"
#include "archive/kind_steps.h"
#include "archive/path_join.h"
#include "archive/run_state.h"
#include "archive/upload_kinds.h"
#include "archive/virus_scan.h"
#include "archive/work_state.h"
#include "host/result_codes.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "session/settings_record.h"

namespace {

// Read-only, hidden, system and archive: every file, no directory, no label.
constexpr unsigned every_file_mask = 39;
constexpr size_t name_size = 14;

// The pass meets what each nested extraction adds. Nothing else writes the
// work directory while it runs, so the directory search's reading that
// returned a file tells how deep it lies: the upload's own members come in
// the first reading, the members of an archive met in reading n in reading
// n + 1. That bounds an archive that holds copies of itself, however the
// copies are named, without bounding how many archives lie side by side.

// Starts the search of the work directory. Without a work directory there
// is nothing to search: an empty name would make the pattern the current
// directory, the board's own files.
int start_search(dos::FindData& found) {
    char pattern[path_size] = {};
    if (work_dir[0] == '\0' || join_path(pattern, sizeof pattern, work_dir, "*.*") != 0) {
        return -1;
    }
    return dos::findfirst(pattern, found, every_file_mask);
}

// Clears the read-only bit, keeps the others, and deletes the file. Either
// may fail (the file is gone, a member the host will not let go): the pass
// goes on and the clean-up at the end of the upload tries again.
void delete_member(const char* name) {
    char path[path_size] = {};
    if (join_path(path, sizeof path, work_dir, name) != 0) {
        return;
    }
    unsigned attributes = 0;
    if (dos::get_attributes(path, attributes) == 0 && (attributes & dos::attr_read_only) != 0) {
        dos::set_attributes(path, attributes & ~dos::attr_read_only);
    }
    dos::unlink(path);
}

void show_search_line(const char* text) {
    set_color(color_scheme.info);
    set_color(color_bright);
    show_text(text);
}

// A nested archive fails on a tool's own failure; -1 (gone, or the tool
// could not be had) has been reported by the step and passes over.
bool nested_archive_failed(const char* name) {
    const int16_t tested = test_integrity(work_dir, name, 1);
    if (tested != result_passed) {
        return tested != result_missing;
    }
    const int16_t scanned = scan_upload(work_dir, name, 1);
    return scanned != result_passed && scanned != result_missing;
}

} // namespace

int search_nested_archives() {
    dos::FindData found;
    int more = start_search(found);
    show_search_line("  Searching For Nested Archives         : ");
    int failed = 0;
    while (more == 0) {
        // The search's own record stays untouched: the kind test upper-cases.
        char name[name_size] = {};
        std::snprintf(name, sizeof name, "%s", found.name);
        current_kind = classify_upload(name);
        if (steps_for(current_kind).nested) {
            if (found.round > nested_depth_limit) {
                set_bright(color_scheme.fail);
                show_text("Too many nested archives!\r\n");
                log_printf("<*> Too many nested archives, search stopped\r\n");
                set_color(color_reset);
                exit_status = exit_virus_scan;
                failed = 1;
                break;
            }
            char text[32] = {};
            std::snprintf(text, sizeof text, "Found %-12s\r\n", name);
            show_text(text);
            log_printf("Nested Archive Found!\n\rVerifing -> %s\n\r", name);
            if (nested_archive_failed(name)) {
                failed = 1;
                break;
            }
            show_search_line("  Searching For More Nested Archives    : ");
        }
        delete_member(name);
        more = dos::findnext(found);
    }
    dos::findclose(found);
    show_text("None found \r\n");
    return failed;
}

void clean_work_dir() {
    dos::FindData found;
    int more = start_search(found);
    while (more == 0) {
        delete_member(found.name);
        more = dos::findnext(found);
    }
    dos::findclose(found);
    clear_work_state();
}
