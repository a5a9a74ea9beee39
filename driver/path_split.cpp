#include "driver/path_split.h"

#include <cstring>
#include <initializer_list>

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Copies at most `limit` characters of [begin, end) and terminates.
void copy_part(char* out, size_t limit, const char* begin, const char* end) {
    size_t count = static_cast<size_t>(end - begin);
    if (count > limit) {
        count = limit;
    }
    std::memcpy(out, begin, count);
    out[count] = '\0';
}

// "." and ".." as the last component name directories, not files.
bool is_dot_directory(const char* begin, const char* end) {
    const size_t length = static_cast<size_t>(end - begin);
    return (length == 1 && begin[0] == '.') || (length == 2 && begin[0] == '.' && begin[1] == '.');
}

} // namespace

void split_path(const char* path, PathParts& parts) {
    std::memset(&parts, 0, sizeof parts);
    parts.directory_fits = true;
    while (*path == ' ') {
        ++path;
    }
    const size_t full_length = std::strlen(path);
    const size_t length = full_length < split_window ? full_length : split_window;
    const char* const end = path + length;

    const char* rest = path;
    if (length >= 2 && path[1] == ':') {
        copy_part(parts.drive, split_drive_max, path, path + 2);
        rest = path + 2;
    }

    // The directory runs up to and including the last separator.
    const char* name = rest;
    for (const char* p = rest; p < end; ++p) {
        if (is_separator(*p)) {
            name = p + 1;
        }
    }
    if (is_dot_directory(name, end)) {
        name = end;
    }

    // Whether the whole path (not only the window) keeps its directory.
    const char* full_name = rest;
    for (const char* p = rest; p < path + full_length; ++p) {
        if (is_separator(*p)) {
            full_name = p + 1;
        }
    }
    if (full_name > end || static_cast<size_t>(full_name - rest) > split_dir_max) {
        parts.directory_fits = false;
    }
    if (full_name != name && !is_dot_directory(full_name, path + full_length)) {
        parts.directory_fits = false;
    }
    copy_part(parts.directory, split_dir_max, rest, name);

    // A refused path still names its upload by its own name in the report.
    const char* name_end = end;
    if (!parts.directory_fits) {
        name = full_name;
        name_end = path + full_length;
    }
    const char* dot = nullptr;
    for (const char* p = name; p < name_end; ++p) {
        if (*p == '.') {
            dot = p;
        }
    }
    if (dot != nullptr) {
        copy_part(parts.base, split_base_max, name, dot);
        copy_part(parts.ext, split_ext_max, dot, name_end);
    } else {
        copy_part(parts.base, split_base_max, name, name_end);
    }
}

size_t entry_directory(const PathParts& parts, char* out, size_t capacity) {
    if (capacity == 0) {
        return 0;
    }
    size_t length = 0;
    for (const char* part : {parts.drive, parts.directory}) {
        for (const char* p = part; *p != '\0' && length + 1 < capacity; ++p) {
            out[length++] = *p;
        }
    }
    out[length] = '\0';
    const size_t drive_length = std::strlen(parts.drive);
    const bool bare_root = drive_length == 0 && length == 1;
    if (length > 0 && is_separator(out[length - 1]) && !bare_root) {
        out[--length] = '\0';
    }
    return length;
}

size_t entry_name(const PathParts& parts, char* out, size_t capacity) {
    if (capacity == 0) {
        return 0;
    }
    size_t length = 0;
    for (const char* part : {parts.base, parts.ext}) {
        for (const char* p = part; *p != '\0' && length + 1 < capacity; ++p) {
            out[length++] = *p;
        }
    }
    out[length] = '\0';
    return length;
}

bool has_base_name(const char* name) {
    // The extension is the part from the last dot on, so a name whose only
    // dot is its first character is all extension.
    return name[0] != '\0' && (name[0] != '.' || std::strchr(name + 1, '.') != nullptr);
}
