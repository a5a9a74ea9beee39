#pragma once
// Opening files that other nodes may hold, with a bounded retry, and
// file operations that accept the invalid handle -1.

#include <cstdint>

constexpr int invalid_handle = -1;

// access: dos::open_read / open_write / open_read_write (plus flags);
// permission: dos::perm_read / perm_write. Returns a handle or -1.
int open_shared(const char* path, int access, int permission);
int close_guarded(int handle); // always -1
int read_guarded(int handle, void* buffer, unsigned count);
int write_guarded(int handle, const void* buffer, unsigned count);
int32_t seek_guarded(int handle, int32_t offset, int origin); // dos::seek_*
