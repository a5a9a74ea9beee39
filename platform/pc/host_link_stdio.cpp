#include <unistd.h>

#include "platform/pc/host_link_internal.h"

namespace pc {

// The caller is on our standard input and output, as under a getty or
// inetd-style launcher. The local console has moved to standard error
// (caller_link_uses_stdout), so nothing else writes to fd 1. The
// standard descriptors keep their flags: children are given their own.
HostLink* open_stdio_link() {
    return open_fd_link(STDIN_FILENO, STDOUT_FILENO, false);
}

} // namespace pc
