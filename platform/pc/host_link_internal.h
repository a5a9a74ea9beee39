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
// A raw telnet connection on top of another link: a 255 sent goes out as
// IAC IAC, and the caller's negotiation never arrives as keys. Takes
// ownership of `inner`.
HostLink* open_telnet_link(HostLink* inner);

// How long a line may take no byte at all before it counts as a lost
// carrier: KROSCAN_LINE_STALL_S seconds (protocol/board_settings.h).
int line_stall_ms();

// Writes all `count` bytes to `fd`, waiting as long as the line takes
// bytes. Returns `count`, or -1 when the far end is gone or the line took
// no byte for line_stall_ms(): a caller who stops reading is as gone as
// one who hung up. The descriptor's flags are not touched.
int write_within_stall(int fd, const uint8_t* data, size_t count);

// What a host line holds back between two writes to the host.
constexpr size_t link_output_buffer_size = 4096;
struct HeldOutput {
    uint8_t bytes[link_output_buffer_size] = {};
    size_t count = 0;
    size_t sends = 0; // writes to the host so far
};
// Adds `count` bytes to `held`, sending them through write_within_stall
// at every LF and whenever the buffer fills. Returns `count`, or -1 when a
// send failed (what was held is dropped).
int hold_output(HeldOutput& held, int fd, const uint8_t* data, size_t count);
// Sends what is held. Returns 0, or -1 when the send failed.
int send_held(HeldOutput& held, int fd);

// Polling the host for input or the carrier costs a system call; a byte
// sent costs one too. Checks run at most once per this interval so that
// sending stays close to one write per byte.
constexpr long link_poll_interval_ns = 1000000; // 1 ms

// True when `last` is at least one poll interval ago (or never set); then
// `last` becomes now. Reads the coarse monotonic clock, which the host
// answers without entering the kernel.
bool link_poll_due(timespec& last);

} // namespace pc
