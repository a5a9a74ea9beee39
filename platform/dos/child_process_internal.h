#pragma once
// Shared by the process units of this layer, not part of its interface.

namespace dos {

// The descriptor a child's standard output goes to by default: the console
// device, or /dev/null while the video access switch is off. When it had
// to open one, `opened_fd` holds it for the caller to close (else -1).
// Returns -1 when /dev/null cannot be opened.
int default_output_fd(int& opened_fd);

} // namespace dos
