#include "platform/pc/host_link.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "platform/pc/host_link_internal.h"
#include "platform/pc/uart.h"

namespace pc {

namespace {

constexpr const char fd_prefix[] = "fd:";
constexpr const char stdio_setting[] = "stdio";

// "fd:N" with N a plain decimal descriptor number; -1 for anything else.
int parse_fd_setting(const char* setting) {
    const char* digits = setting + std::strlen(fd_prefix);
    if (*digits < '0' || *digits > '9') {
        return -1;
    }
    errno = 0;
    char* end = nullptr;
    long fd = std::strtol(digits, &end, 10);
    if (errno != 0 || *end != '\0' || fd < 0 || fd > 0x7FFFFFFF) {
        return -1;
    }
    return static_cast<int>(fd);
}

} // namespace

bool link_poll_due(timespec& last) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    long long elapsed_ns = (static_cast<long long>(now.tv_sec) - last.tv_sec) * 1000000000LL +
                           (now.tv_nsec - last.tv_nsec);
    bool never = last.tv_sec == 0 && last.tv_nsec == 0;
    if (!never && elapsed_ns >= 0 && elapsed_ns < link_poll_interval_ns) {
        return false;
    }
    last = now;
    // The coarse clock may read zero right after boot; keep "never" apart.
    if (last.tv_sec == 0 && last.tv_nsec == 0) {
        last.tv_nsec = 1;
    }
    return true;
}

HostLink* open_host_link(const char* setting) {
    if (setting == nullptr || setting[0] == '\0') {
        errno = EINVAL;
        return nullptr;
    }
    if (std::strcmp(setting, stdio_setting) == 0) {
        return open_stdio_link();
    }
    if (std::strncmp(setting, fd_prefix, std::strlen(fd_prefix)) == 0) {
        int fd = parse_fd_setting(setting);
        if (fd < 0) {
            errno = EINVAL;
            return nullptr;
        }
        return open_fd_link(fd, fd, true);
    }
    return open_tty_link(setting);
}

namespace {

// True when the link a setting names is standard output itself or another
// way into the same socket, pipe or terminal: "fd:1", a descriptor dup'ed
// from it, the socket a super-server hands over as 0 and 1 alike.
bool names_standard_output(const char* setting) {
    if (std::strcmp(setting, stdio_setting) == 0) {
        return true;
    }
    struct stat out {};
    if (fstat(1, &out) != 0) {
        return false;
    }
    struct stat link {};
    if (std::strncmp(setting, fd_prefix, std::strlen(fd_prefix)) == 0) {
        int fd = parse_fd_setting(setting);
        if (fd < 0 || fstat(fd, &link) != 0) {
            return fd == 1;
        }
    } else if (stat(setting, &link) != 0) {
        return false;
    }
    return link.st_dev == out.st_dev && link.st_ino == out.st_ino;
}

} // namespace

bool caller_link_uses_stdout() {
    for (int com = 1; com <= com_port_count; ++com) {
        char name[16];
        std::snprintf(name, sizeof name, "KROSCAN_COM%d", com);
        const char* setting = std::getenv(name);
        if (setting != nullptr && setting[0] != '\0' && names_standard_output(setting)) {
            return true;
        }
    }
    return false;
}

} // namespace pc
