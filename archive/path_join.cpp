#include "archive/path_join.h"

#include <cstdio>
#include <cstring>

bool is_path_separator(char c) {
    return c == '\\' || c == '/';
}

// Formats into `out` and tells whether the whole text fitted; a text that
// did not fit is wiped, so no cut path can be used by mistake.
static int checked_format(char* out, size_t capacity, const char* first, const char* separator,
                          const char* second) {
    if (out == nullptr || capacity == 0) {
        return -1;
    }
    const int length = std::snprintf(out, capacity, "%s%s%s", first, separator, second);
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

int join_path(char* out, size_t capacity, const char* directory, const char* name) {
    const size_t length = std::strlen(directory);
    const bool no_separator = length == 0 || is_path_separator(directory[length - 1]);
    return checked_format(out, capacity, directory, no_separator ? "" : "\\", name);
}

int prefix_path(char* out, size_t capacity, const char* prefix, const char* name) {
    return checked_format(out, capacity, prefix, "", name);
}
