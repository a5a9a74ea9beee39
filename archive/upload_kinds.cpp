/*
 * Turns an upload's name into its kind, and prints the status line that a step leaves open so that
 * its outcome can follow on the same line.
 */
#include "archive/upload_kinds.h"

#include <cctype>
#include <cstdio>

#include "output/screen_output.h"

namespace {

// A label is a short format and an 8.3 name; these leave ample room.
constexpr size_t label_size = 128;
constexpr size_t line_size = 160;

} // namespace

UploadKind classify_upload(char* name) {
    for (char* c = name; *c != '\0'; ++c) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    return protocol::kind_of_name(name);
}

void status_line(const char* label_format, const char* name, uint8_t nested) {
    set_bright(color_scheme.action);
    char label[label_size] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(label, sizeof label, label_format, name);
#pragma GCC diagnostic pop
    char line[line_size] = {};
    if (nested != 0) {
        // Both forms put the colon in the same column, since 4 + 35 and 2 + 37 are each 39. A
        // longer label is not cut; it pushes the colon to the right.
        std::snprintf(line, sizeof line, "%4s%-35s : ", " ", label);
    } else {
        std::snprintf(line, sizeof line, "%2s%-37s : ", " ", label);
    }
    show_text(line);
}
