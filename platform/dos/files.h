#pragma once
// The C run-time file calls of a DOS compiler, with DOS semantics, over
// POSIX. Handles are small non-negative ints, -1 on failure with
// dos::error set. Every host descriptor is close-on-exec.

#include <cstddef>
#include <cstdint>

namespace dos {

// Access modes (one of the first three, plus flags) ...
constexpr int open_read = 0x0001;
constexpr int open_write = 0x0002;
constexpr int open_read_write = 0x0004;
constexpr int open_create = 0x0100;
constexpr int open_truncate = 0x0200;
constexpr int open_exclusive = 0x0400;
constexpr int open_append = 0x0800;
constexpr int open_text = 0x4000;
constexpr int open_binary = 0x8000;
// ... sharing modes, as DOS function 3Dh takes them in bits 4-6 ...
constexpr int share_compat = 0x0000;
constexpr int share_deny_all = 0x0010;   // exclusive: an exclusive flock
constexpr int share_deny_write = 0x0020; // a shared flock
constexpr int share_deny_read = 0x0030;  // taken as exclusive
constexpr int share_deny_none = 0x0040;  // no lock
// ... and permissions for a created file.
constexpr int perm_read = 0x0100;
constexpr int perm_write = 0x0080;

constexpr int seek_set = 0;
constexpr int seek_cur = 1;
constexpr int seek_end = 2;

// Opens a DOS path. A sharing mode takes its lock without blocking; a
// conflict (also between two opens of one process) fails with err_access.
// Locks are flock(2): honoured on local file systems, not across NFS.
// A final component that is a symlink is never followed: the open fails.
int open(const char* path, int access, int permission = 0);
int close(int handle);
int read(int handle, void* buffer, unsigned count);        // count, 0 at end, -1
int write(int handle, const void* buffer, unsigned count); // count or -1
int32_t lseek(int handle, int32_t offset, int origin);     // new position or -1
int32_t filelength(int handle);                            // -1 on failure
// chsize: cuts the open file to `size` bytes (or pads it with zeros).
int chsize(int handle, int32_t size); // 0 or -1

// Takes or drops an exclusive lock of the whole file, waiting for it:
// for the short critical section of an append by several nodes.
int lock_exclusive(int handle);
// The same without waiting: -1 with err_access while another holds it.
int try_lock_exclusive(int handle);
int unlock(int handle);

// True when the open file is the program that is running (a running
// executable cannot be opened for writing on Linux).
bool is_running_program(const char* path);

// access(path, 0): 0 when the file or directory exists. Mode 2 also asks
// for write permission, 4 for read. A path that ends in a separator names
// nothing, as on DOS: -1 with err_path_not_found, also where the
// directory before it exists.
int access(const char* path, int mode);

int unlink(const char* path); // a symlink is removed, never followed
int mkdir(const char* path);
// Removes what `path` names and, when it is a directory, everything below
// it, read-only entries too. A symlink anywhere is removed itself, never
// followed. 0 when nothing of it is left (also when nothing was there),
// -1 with dos::error when something could not be removed.
int remove_tree(const char* path);

// File attributes as DOS has them.
constexpr unsigned attr_read_only = 0x01; // owner-write bit clear
constexpr unsigned attr_hidden = 0x02;    // leading dot in the host name
constexpr unsigned attr_system = 0x04;
constexpr unsigned attr_label = 0x08;
constexpr unsigned attr_directory = 0x10;
constexpr unsigned attr_archive = 0x20;

// _dos_getfileattr / _dos_setfileattr: 0 or -1. Setting maps read-only to
// the owner-write bit; the other bits cannot change on the host. Getting
// fails as access() does on a path that ends in a separator.
int get_attributes(const char* path, unsigned& attributes);
int set_attributes(const char* path, unsigned attributes);

} // namespace dos
