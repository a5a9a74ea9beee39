#pragma once
// The peak resident memory of every process of a program's tree. The
// program is traced (ptrace) for its forks, execs and exits alone, and each
// process's high-water mark (VmHWM of /proc/PID/status) is read at its exit
// stop, while its memory is still its own. wait4 of the program would not
// tell the two apart: on Linux the ru_maxrss it reports is the largest of
// the program's own and of every child the program waited for.
//
// Every child of the bench that exits while this runs is taken by it: run
// it with no other child of ours running.

#include <cstdint>
#include <string>
#include <vector>

#include "bench/spawn.h"

namespace bench {

struct ProcessPeak {
    std::string program; // the host path it ran when it exited
    int64_t peak_kib = 0;
};

struct TreeMemory {
    int exit_code = -1;                 // the program's; -1 when it did not exit normally
    int64_t wall_ns = 0;                // from just before fork to the program's end
    int64_t tree_maxrss_kib = 0;        // wait4's ru_maxrss of the program: the whole tree
    std::vector<ProcessPeak> processes; // one per process that exited, in exit order
};

// Runs the program to its end and every process it started to theirs.
// Returns false when it could not be started or traced.
bool launch_measuring_memory(const Launch& spec, TreeMemory& memory);

} // namespace bench
