#include "archive/upload_kinds.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "output/screen_output.h"

namespace {

struct KindMark {
    const char* text; // looked for anywhere in the upper-cased name
    UploadKind kind;
};

// The order decides for a name that holds two of the texts.
const KindMark kind_marks[] = {
    {".ARJ", UploadKind::arj}, {".ARC", UploadKind::arc}, {".LZH", UploadKind::lzh},
    {".ZOO", UploadKind::zoo}, {".ZIP", UploadKind::zip}, {".EXE", UploadKind::exe},
    {".COM", UploadKind::com}, {".GIF", UploadKind::gif},
};

// A label is a short format and an 8.3 name; these leave ample room.
constexpr size_t label_size = 128;
constexpr size_t line_size = 160;

} // namespace

UploadKind classify_upload(char* name) {
    for (char* c = name; *c != '\0'; ++c) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    for (const KindMark& mark : kind_marks) {
        if (std::strstr(name, mark.text) != nullptr) {
            return mark.kind;
        }
    }
    return UploadKind::other;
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
        std::snprintf(line, sizeof line, "%4s%-35s : ", " ", label);
    } else {
        std::snprintf(line, sizeof line, "%2s%-37s : ", " ", label);
    }
    show_text(line);
}
