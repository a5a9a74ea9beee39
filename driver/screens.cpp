/*
 * Writes the run's fixed texts: banner, usage, the not-found notice and the closing summary.
 * Colours come from the shared color_scheme, names from session_info and the closing counts from
 * the driver's passed_count and failed_count, so those must hold their final values first. Screen
 * text goes out as it is built; the not-found notice and the pass and fail counts also go to the
 * report log.
 */
#include "driver/screens.h"

#include <cstdio>
#include <cstring>

#include "driver/driver_state.h"
#include "driver/upload_list.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "platform/console/console.h"
#include "session/session_file.h"

namespace {

// "3.00" and the code-page-437 sharp s, sent as its one byte.
constexpr char version_text[] = "3.00\xE1";

const char* files_word(int count) {
    return count == 1 ? "File" : "Files";
}

// Changes the buffer in place and touches only a to z; bytes above 127 stay as they are.
void upper_case(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}

} // namespace

void show_banner() {
    set_bright(color_scheme.file);
    show_text("\r\n\n");
    char title[80];
    std::snprintf(title, sizeof title, "KRO-SCAN.EXE - Upload File Scanner - Version %s",
                  version_text);
    show_centered(title);
    set_bright(color_scheme.fail);
    show_text("\r\n");
    show_text("\r\n");
    set_normal(color_scheme.summary);
    show_text("\r\n");
    if (session_info.remote_active != 0) {
        // The sysop sees who is on line; the caller gets only the colours.
        set_normal(color_scheme.accent);
        console::puts("Current User -> ");
        set_bright(color_scheme.accent);
        char user[64];
        std::snprintf(user, sizeof user, "%-s #%d\r\n\n", session_info.alias,
                      session_info.user_number);
        console::puts(user);
    }
}

void show_usage() {
    show_banner();
    set_color(color_reset);
    console::puts(" Usage: KRO-SCAN [options] FileName|[-@ListFile]\n\n");
    console::puts("          -S : CRC And Virus Test\n");
    console::puts("          -C : Add/Update File Comment\n");
    console::puts("          -D : Remove BBS Ads From File\n\n");
    console::puts("          -A : All Options Enabled. (Default)\n\n");
}

void show_not_found(int index) {
    // The table is indexed only after this check; an index outside 0 to 24 prints nothing.
    if (index < 0 || index >= upload_table_size) {
        return;
    }
    UploadEntry& entry = upload_table[index];
    set_bright(color_scheme.pass);
    show_text(entry.name);
    set_bright(color_scheme.fail);
    show_text(" Was Not Found\r\n");
    // Alters the table entry itself, after the name went to the screen as it stood, so later
    // readers of entry.name see capitals.
    upper_case(entry.name);
    log_printf("<*> %s Not Found!\r\n", entry.name);
    set_color(color_reset);
}

void show_closing() {
    const int passed = passed_count;
    const int failed = failed_count;
    // Both counts are widened to int first, so the sum cannot overflow 16 bits.
    const int total = passed + failed;
    char line[128];

    set_bright(color_scheme.accent);
    show_text("\r\n\n");
    if (total > 0) {
        std::snprintf(line, sizeof line, "Your SysOp, %s", session_info.sysop_name);
        show_centered(line);
    }
    show_text(" \r\n");

    char message[64];
    // One upload gets a single sentence and no log line; two or more get the counts. With 2 passed
    // and 1 failed, the screen reads "02 Files passed." and "01 File failed.", the log "2 Files"
    // and "1 File".
    if (total <= 0) {
        std::snprintf(message, sizeof message, "Informs you that no uploads were detected.");
    } else if (total == 1) {
        std::snprintf(message, sizeof message, "%s",
                      passed == 1 ? "Thanks you for the Virus Free upload."
                                  : "Regrets to inform you that your upload was rejected.");
    } else {
        if (passed > 0) {
            show_centered("Thanks you for the Virus Free upload.\n");
        }
        std::snprintf(line, sizeof line, "Recognizes that %2.2d %s passed.\r\n", passed,
                      files_word(passed));
        log_printf("(*) %d %s passed.\r\n", passed, files_word(passed));
        show_centered(line);
        std::snprintf(message, sizeof message, "Realizes that %2.2d %s failed.\r\n", failed,
                      files_word(failed));
        log_printf("(*) %d %s failed.\r\n", failed, files_word(failed));
    }
    show_centered(message);
    show_text(" \r\n");
    set_bright(color_scheme.summary);
    std::snprintf(line, sizeof line, "Returning to %s", session_info.bbs_name);
    show_centered(line);
}
