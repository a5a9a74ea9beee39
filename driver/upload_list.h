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

// Fills upload_table from the list file; returns the entries filled, 0-25.
int read_upload_list(const char* directory, const char* name);
