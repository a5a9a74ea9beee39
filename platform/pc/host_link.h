#pragma once
// The line side of a virtual UART: a record of function pointers with one
// backend per file (tty device, inherited fd, stdio, loopback for tests).

#include <cstddef>
#include <cstdint>

namespace pc {

struct HostLink {
    // Takes bytes as they leave the transmit register. A host line may hold
    // them back for one system call per run of bytes; it sends what it
    // holds at every line end (LF), when its buffer is full and on flush.
    // Returns the count taken, or -1 when the far end is gone.
    int (*write)(void* priv, const uint8_t* data, size_t count) = nullptr;
    // Sends what write() held back. Optional. Returns 0, or -1 when the far
    // end is gone (the held bytes are then lost, as on a dropped line).
    int (*flush)(void* priv) = nullptr;
    // Never blocks: the count of bytes that arrived, 0 for none, -1 gone.
    int (*read)(void* priv, uint8_t* data, size_t count) = nullptr;
    // Data carrier detect as the far end gives it.
    bool (*carrier)(void* priv) = nullptr;
    // The program set the line: rate from the divisor, line-control byte.
    void (*configure)(void* priv, uint32_t rate_bps, uint8_t line_control) = nullptr;
    // The program set the modem control lines (bit 0 DTR, bit 1 RTS).
    // Optional: only a real serial line has them.
    void (*modem_control)(void* priv, uint8_t lines) = nullptr;
    // Releases the backend; a tty keeps DTR and RTS as the UART left them.
    void (*close)(void* priv) = nullptr;
    void* priv = nullptr;
};

// Opens a link from a setting as KROSCAN_COMn holds it: a device path (a
// real serial line), "fd:N" (an inherited socket, pipe or pty),
// "telnet:N" (an inherited raw telnet connection) or "stdio".
// Returns null with errno set when it cannot be opened.
HostLink* open_host_link(const char* setting);

// True when any KROSCAN_COMn says "stdio", or names standard output's own
// socket, pipe or terminal ("fd:1", a copy of it): the caller then owns
// standard output and the local console moves to standard error.
bool caller_link_uses_stdout();
// The same for any descriptor: whether a caller's link reaches the file,
// socket, pipe or terminal that `fd` stands for.
bool caller_link_uses_fd(int fd);

// A link for tests: what the UART sends is kept, what the test injects
// arrives, and the test sets the carrier (up at creation).
HostLink* loopback_link_create();
size_t loopback_sent_size(HostLink* link);
size_t loopback_take_sent(HostLink* link, uint8_t* dest, size_t capacity);
void loopback_inject(HostLink* link, const uint8_t* data, size_t count);
void loopback_set_carrier(HostLink* link, bool up);
// The carrier drops as the `byte_count`-th byte from now is sent (that
// byte still arrives), as when a caller hangs up mid-line. 0: never.
void loopback_drop_carrier_after(HostLink* link, size_t byte_count);
// The rate and line-control byte the UART last configured.
void loopback_line(HostLink* link, uint32_t& rate_bps, uint8_t& line_control);
void loopback_link_destroy(HostLink* link);

} // namespace pc
