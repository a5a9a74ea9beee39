#pragma once
// The table of uploads and the list file of a batch.

#include <cstdint>

struct UploadEntry {
    char directory[81]; // no trailing backslash; empty for the current directory
    char name[14];      // 8.3 name with extension
};

constexpr int upload_table_size = 25;
extern UploadEntry upload_table[upload_table_size];
extern int16_t upload_count;

// An outside path the split cannot hand on as it stands is refused rather
// than cut or passed on: its entry keeps the path (as far as it fits) for
// the sysop log and is reported not found.
constexpr int refused_path_size = 163;
constexpr uint8_t refused_too_deep = 1; // the directory does not fit its field
constexpr uint8_t refused_bad_name = 2; // a space, "<", ">", "|" or control byte
struct RefusedPath {
    uint8_t refused; // 0, or why
    char path[refused_path_size];
};
extern RefusedPath upload_refused[upload_table_size];

// Fills upload_table from the list file; returns the entries filled, 0-25.
int read_upload_list(const char* directory, const char* name);

// Makes one entry from an outside path (the file argument or a list word):
// a path naming an existing host file is first turned into its DOS form,
// then split; a long name is cut only when no host file has it. Returns 0,
// or -1 when the entry was refused: its directory does not fit, or a part
// holds a byte that would split or redirect a tool's command line (only a
// name no host file has can still hold one: real ones come as aliases).
int make_upload_entry(const char* outside_path, UploadEntry& entry, RefusedPath& refused);

// The blinking message for a list file that cannot be opened.
void show_list_open_error(const char* path);

void reset_upload_list(); // empty table, count 0
