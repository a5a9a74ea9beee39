#pragma once
// When a process started: the one thing that tells a process from a later
// one given the same pid. One of the Linux side's own helpers (see
// read_file.h), not part of the DOS layer the system sees.

#include <string>

#include <sys/types.h>

namespace posix {

// The start time of process `pid` (field 22 of /proc/PID/stat, in clock
// ticks since boot, as text), or "" when there is no such process.
std::string process_start_time(pid_t pid);

// The parent of process `pid` (field 4 of /proc/PID/stat), or -1.
pid_t process_parent(pid_t pid);

} // namespace posix
