#pragma once
// A directory that one run of the program has to itself (a node's work
// directory). The lock is an exclusive flock on an open descriptor of the
// directory. Every child that run_child starts inherits a copy of it as
// descriptor 3, and the layer in a child that was started so hands it on
// the same way (the environment variable KROSCAN_RUN_LOCK tells it that
// descriptor 3 is that lock). So the lock is free again only when the last
// process of the run has ended, however the run ended: a run that takes it
// never meets the files of one whose tools are still writing.

namespace dos {

// Waits until no process of another run holds the lock of the directory
// `dos_dir`, takes it, and keeps it until the process ends. Returns 0, or
// -1 with dos::error when the directory takes no lock at all (the caller
// goes on without; the tools still end with the run).
int hold_run_lock(const char* dos_dir);

// The descriptor that holds the run's lock in this process, taken here or
// inherited; -1 when there is none.
int run_lock_descriptor();

// True when this process took the run's lock itself (hold_run_lock): it
// is the run, not one of its children.
bool holds_run_lock();

} // namespace dos
