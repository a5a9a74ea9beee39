#pragma once
// A path cut into drive, directory, base name and extension the way the DOS
// run time cuts one: both "\" and "/" separate, at most 80 characters are
// looked at, and every part is cut to the width of its field.

#include <cstddef>

constexpr size_t split_window = 80;   // characters of the path looked at
constexpr size_t split_drive_max = 2; // "C:"
constexpr size_t split_dir_max = 65;  // with its trailing separator
constexpr size_t split_base_max = 8;
constexpr size_t split_ext_max = 4; // with its dot

struct PathParts {
    char drive[split_drive_max + 1];
    char directory[split_dir_max + 1];
    char base[split_base_max + 1];
    char ext[split_ext_max + 1];
    // False when the drive and directory of the whole path would not fit
    // their fields (a directory over 65 characters, or a last separator past
    // the 80 characters looked at): cutting it would name another directory.
    bool directory_fits;
};

// Leading blanks are skipped; the parts are always NUL-terminated.
void split_path(const char* path, PathParts& parts);

// The directory as an upload keeps it: drive followed by directory, one
// trailing separator removed unless the directory is the root itself
// ("\" stays "\"). Returns the length written.
size_t entry_directory(const PathParts& parts, char* out, size_t capacity);

// The file name: base name followed by extension.
size_t entry_name(const PathParts& parts, char* out, size_t capacity);

// True when a file name made by entry_name has a base name: ".ZIP" is an
// extension alone and names no file.
bool has_base_name(const char* name);
