#pragma once
// The one way the system joins a directory and a name ("%s\\%s"), and the
// one way it puts a name behind a directory prefix that carries its own
// separator (the session's log directory).

#include <cstddef>

// Room for every path the archive steps build from fields of their widths:
// an 80-character directory, a separator and a 12-character 8.3 name.
constexpr size_t path_size = 256;

// An empty directory gives the name alone (the current directory); a
// directory ending in a separator (the root "\") gets no second one;
// anything else gets one backslash. Returns 0, or -1 when the result does
// not fit `capacity` (nothing shortened is ever used).
int join_path(char* out, size_t capacity, const char* directory, const char* name);

// `prefix` followed directly by `name`, as the data files next to the
// sysop log are named. Returns 0, or -1 when the result does not fit.
int prefix_path(char* out, size_t capacity, const char* prefix, const char* name);

// True for the two separators DOS takes, "\" and "/".
bool is_path_separator(char c);
