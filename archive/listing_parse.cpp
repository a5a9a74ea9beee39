/*
 * Turns the listing an archiver wrote into log entries and a count of ads. The file is read once
 * from front to back: lines up to the header are dropped, the separator is skipped, and the rest
 * are entries until a footer or the end of the file. One line buffer serves all these stages, and
 * log_entry may shorten it in place.
 */
#include "archive/listing_parse.h"

#include <cstdio>
#include <cstring>

#include "output/report_log.h"
#include "output/screen_output.h"
#include "platform/dos/files.h"
#include "platform/dos/text_file.h"

namespace {

template <size_t N>
bool begins_with(const char* line, const char (&text)[N]) {
    // N includes the literal's terminating null, so N - 1 compares just its characters: 51 for a
    // header, 40 for a footer.
    return std::strncmp(line, text, N - 1) == 0;
}

bool is_footer(const char* line) {
    return begins_with(line, ListingFooter::arj) || begins_with(line, ListingFooter::zip);
}

// Reads up to the kind's header line; true when one was found. Any other
// kind takes its first line for the header.
bool find_header(char* line, dos::TextFile* file, UploadKind kind) {
    while (dos::fgets(line, listing_read_size, file) != nullptr) {
        if (kind == UploadKind::arj   ? begins_with(line, ListingHeader::arj)
            : kind == UploadKind::zip ? begins_with(line, ListingHeader::zip)
                                      : true) {
            return true;
        }
    }
    return false;
}

void log_entry(char* line, UploadKind kind, int count) {
    const size_t limit = kind == UploadKind::arj   ? arj_entry_length
                         : kind == UploadKind::zip ? zip_entry_length
                                                   : 0;
    if (limit != 0 && std::strlen(line) > limit) {
        line[limit] = '\0';
    }
    if (count == 1) {
        log_printf("<*> The following ads were removed\r\n");
    }
    log_printf(kind == UploadKind::arj ? "<->   %s" : "<-> %s", line);
    // Cutting a line also drops its newline: an ARJ entry of 70 characters is logged as 58 and
    // needs the line end added here.
    if (std::strchr(line, '\n') == nullptr) {
        log_printf("\r\n");
    }
}

} // namespace

int report_removed_ads(const char* listing_path, UploadKind kind) {
    dos::TextFile* file = dos::fopen_text(listing_path);
    if (file == nullptr) {
        return -1;
    }
    char line[listing_read_size] = {};
    int count = 0;
    // Without a header nothing is counted, and the listing is reported as holding no ads.
    if (find_header(line, file, kind)) {
        // The line under the header only separates it from the entries.
        dos::fgets(line, sizeof line, file);
        while (dos::fgets(line, sizeof line, file) != nullptr && !is_footer(line)) {
            ++count;
            log_entry(line, kind, count);
        }
    }
    if (count == 0) {
        show_text("No ads exist!\r\n");
        log_printf("(*) No ads were removed\r\n");
    } else {
        char text[48] = {};
        std::snprintf(text, sizeof text, "%d %s removed\r\n", count, count == 1 ? "ad" : "ads");
        show_text(text);
        log_printf("<*> %s \r\n", text);
    }
    dos::fclose(file);
    dos::unlink(listing_path);
    return count;
}
