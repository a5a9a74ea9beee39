#pragma once
// Processes a tool leaves running for the rest of an upload. The layer's
// rule is that nothing a child starts outlives it: whatever is left of a
// child's session or tree when it ends is killed. There is one exception,
// declared and checked. A tool may start a process of its own through
// start_kept_child (SCAN's keeper of the upload's clamd) that is to live
// for as long as a directory of the run stands (the work directory's
// state); the layer declares it to the run on a channel the run hands
// every child (descriptor 4, named by KROSCAN_KEEP_FD). When the child has
// ended, the run spares exactly the processes declared to it that came
// from the child's own tree and still carry the start time they were
// declared with, and keeps them: it ends them when their directory is
// removed through the layer (remove_tree), and when the run ends. A run
// is the process that holds the run lock itself (run_lock.h); children of
// its children get no channel, so nothing below a tool can be kept.

#include <cstddef>
#include <sys/types.h>

namespace dos {

struct ChildSpec;

// True when this process was started by a run and can declare a process
// it starts as kept.
bool can_keep_children();

// Starts the program of `spec` without waiting for it: a session of its
// own, default signal dispositions, the three descriptors and the run's
// lock as 3, as run_child would, but no parent-death signal (this process
// ends before it; the program is to arm its own once it has been handed to
// the run), then declares it to the run as kept while the host directory
// `host_dir` stands. spec.timeout_s and spec.keep_going are not used.
// Returns 0 with `pid`, or -1 with dos::error (err_access: there is no run
// to declare to; the program is then not started).
int start_kept_child(const ChildSpec& spec, const char* host_dir, pid_t& pid);

// The processes this run keeps now (for a test's checks).
size_t kept_process_count();

} // namespace dos
