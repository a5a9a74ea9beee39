#pragma once
// The one way the system joins a directory and a name ("%s\\%s").

#include <cstddef>

// An empty directory gives the name alone (the current directory); a
// directory ending in a separator (the root "\") gets no second one;
// anything else gets one backslash. Returns 0, or -1 when the result does
// not fit `capacity` (nothing shortened is ever used).
int join_path(char* out, size_t capacity, const char* directory, const char* name);
