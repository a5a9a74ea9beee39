#include "driver/upload_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive/path_join.h"
#include "driver/path_split.h"
#include "output/screen_output.h"
#include "platform/dos/paths.h"
#include "platform/dos/text_file.h"

UploadEntry upload_table[upload_table_size] = {};
int16_t upload_count = 0;
RefusedPath upload_refused[upload_table_size] = {};

namespace {

constexpr int list_read_size = 80;    // each read takes at most 79 characters
constexpr size_t dos_form_size = 512; // room for any DOS form worth splitting

bool ends_word(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\0';
}

// True when the text can stand in a tool's command line as part of one word.
bool hands_on(const char* text) {
    for (; *text != '\0'; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c < 0x20 || c == ' ' || c == '<' || c == '>' || c == '|') {
            return false;
        }
    }
    return true;
}

} // namespace

int make_upload_entry(const char* outside_path, UploadEntry& entry, RefusedPath& refused) {
    std::memset(&entry, 0, sizeof entry);
    std::memset(&refused, 0, sizeof refused);
    while (*outside_path == ' ') {
        ++outside_path;
    }
    // An existing file is split by the name DOS sees (its alias where the
    // host name is long or holds a space, "<" or ">"), so the split never
    // cuts it into another file's name.
    char dos_path[dos_form_size] = {};
    const char* path = outside_path;
    const size_t length = std::strlen(outside_path);
    const bool names_directory =
        length > 0 && (outside_path[length - 1] == '\\' || outside_path[length - 1] == '/');
    if (length > 0 && !names_directory &&
        dos::dos_form(outside_path, dos_path, sizeof dos_path) == 0) {
        path = dos_path;
    }
    PathParts parts;
    split_path(path, parts);
    entry_name(parts, entry.name, sizeof entry.name);
    uint8_t reason = parts.directory_fits ? 0 : refused_too_deep;
    if (reason == 0) {
        entry_directory(parts, entry.directory, sizeof entry.directory);
        if (!hands_on(entry.directory) || !hands_on(entry.name)) {
            reason = refused_bad_name;
        }
    }
    if (reason != 0) {
        refused.refused = reason;
        entry.directory[0] = '\0';
        // Only for the sysop log: as much of the path as the record holds.
        const size_t kept = std::min(std::strlen(path), sizeof refused.path - 1);
        std::memcpy(refused.path, path, kept);
        refused.path[kept] = '\0';
        return -1;
    }
    return 0;
}

void show_list_open_error(const char* path) {
    set_color(color_scheme.fail);
    set_color(color_bright);
    set_color(color_blink);
    char message[refused_path_size + 40];
    std::snprintf(message, sizeof message, "Can't Open Response File %s\n\r", path);
    show_text(message);
    set_color(color_reset);
}

int read_upload_list(const char* directory, const char* name) {
    char path[refused_path_size] = {};
    dos::TextFile* file = nullptr;
    if (join_path(path, sizeof path, directory, name) == 0) {
        file = dos::fopen_text(path);
    }
    if (file == nullptr) {
        show_list_open_error(path);
        return 0;
    }
    int count = 0;
    char line[list_read_size];
    while (count < upload_table_size && dos::fgets(line, sizeof line, file) != nullptr) {
        const char* word = line;
        while (*word == ' ' || *word == '\n' || *word == '\r') {
            ++word;
        }
        size_t length = 0;
        while (!ends_word(word[length])) {
            ++length;
        }
        char text[list_read_size] = {};
        std::memcpy(text, word, length);
        make_upload_entry(text, upload_table[count], upload_refused[count]);
        ++count;
    }
    dos::fclose(file);
    return count;
}

void reset_upload_list() {
    std::memset(upload_table, 0, sizeof upload_table);
    std::memset(upload_refused, 0, sizeof upload_refused);
    upload_count = 0;
}
