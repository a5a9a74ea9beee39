#pragma once
// Descriptors 0, 1 and 2 held before anything else is opened. A program
// started with any of them closed (some BBS spawners start a door so)
// would otherwise hand that number to the first file it opens, and what it
// writes as its screen or its diagnostics would land in that file: the
// sysop log, a listing, an archive. Every program of the project calls
// this first thing in main (kro-scan through dos::init_process). One of
// the Linux side's own helpers (see read_file.h).

namespace posix {

// Opens /dev/null on each of 0, 1 and 2 that is closed (for reading on 0,
// for writing on 1 and 2). Where /dev/null cannot be opened, a read-only
// descriptor of the root directory holds the number instead: a write to it
// fails, so nothing reaches a file either way. Handles that are open stay
// as they are.
void hold_standard_handles();

} // namespace posix
