#pragma once
// What the link backends share: their constructors for open_host_link()
// and the clock that keeps their host polls rare.

#include <termios.h>

#include <cstdint>
#include <ctime>

#include "platform/pc/host_link.h"

namespace pc {

// A real serial line, programmed through termios.
HostLink* open_tty_link(const char* path);
// The raw line a UART setting asks for: the standard speed nearest to
// `rate_bps` (kept when 0), and word length, parity and stop bits from
// the line-control byte; HUPCL off, so closing keeps the call.
void tty_line_settings(termios& tio, uint32_t rate_bps, uint8_t line_control);
// A pair of inherited descriptors (the same one twice for a socket or pty).
// Fails with EBADF unless both are open and the output one is writable.
// `close_on_exec` marks them so that no child started later inherits
// the caller's line.
HostLink* open_fd_link(int in_fd, int out_fd, bool close_on_exec);
// The program's own standard input and output.
HostLink* open_stdio_link();

// Polling the host for input or the carrier costs a system call; a byte
// sent costs one too. Checks run at most once per this interval so that
// sending stays close to one write per byte.
constexpr long link_poll_interval_ns = 1000000; // 1 ms

// True when `last` is at least one poll interval ago (or never set); then
// `last` becomes now. Reads the coarse monotonic clock, which the host
// answers without entering the kernel.
bool link_poll_due(timespec& last);

} // namespace pc
