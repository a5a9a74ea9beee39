/*
 * Turns a link setting into an open backend, and tells whether a COM port's setting reaches a
 * given descriptor. Opening tries the forms in a fixed order: stdio, the two descriptor prefixes,
 * then a device path for whatever is left. The descriptor question reads the same forms from the
 * environment but opens no link; it compares device and inode numbers instead. The poll limiter
 * keeps its state in the timespec its caller passes in.
 */
#include "platform/pc/host_link.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "platform/pc/host_link_internal.h"
#include "platform/pc/uart.h"
#include "protocol/environment.h"

namespace pc {

namespace {

constexpr const char stdio_setting[] = "stdio";

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "fd:N" or "telnet:N" with N a plain decimal descriptor number; -1 for
// anything else.
int parse_fd_setting(const char* setting) {
    // The caller has already matched one of the two prefixes; with neither, the skip could run
    // past the end of the text. For "telnet:7" it leaves "7".
    const char* digits = setting + std::strlen(starts_with(setting, protocol::telnet_link_prefix)
                                                   ? protocol::telnet_link_prefix
                                                   : protocol::fd_link_prefix);
    // strtol would also take leading blanks and a sign, so the first character must be a digit.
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
    // A negative gap counts as due, so a time stamp ahead of the clock cannot put off polling.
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
    bool telnet = starts_with(setting, protocol::telnet_link_prefix);
    if (telnet || starts_with(setting, protocol::fd_link_prefix)) {
        int fd = parse_fd_setting(setting);
        if (fd < 0) {
            errno = EINVAL;
            return nullptr;
        }
        HostLink* link = open_fd_link(fd, fd, true);
        // The telnet layer takes over the plain link and closes it along with itself. A null link
        // goes back as it is, with errno from open_fd_link.
        return telnet && link != nullptr ? open_telnet_link(link) : link;
    }
    return open_tty_link(setting);
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool descriptor_is(int fd, const struct stat& target) {
    struct stat st {};
    return fstat(fd, &st) == 0 && same_file(st, target);
}

// True when the link a setting names reaches the file, socket, pipe or
// terminal that descriptor `fd` stands for: "stdio" is descriptors 0 and
// 1, "fd:1" or a copy of it is standard output, a super-server hands one
// socket over as 0, 1 and 2 alike.
bool setting_reaches(const char* setting, int fd) {
    struct stat target {};
    if (fstat(fd, &target) != 0) {
        return false;
    }
    if (std::strcmp(setting, stdio_setting) == 0) {
        return fd == 0 || fd == 1 || descriptor_is(0, target) || descriptor_is(1, target);
    }
    if (starts_with(setting, protocol::fd_link_prefix) ||
        starts_with(setting, protocol::telnet_link_prefix)) {
        int link_fd = parse_fd_setting(setting);
        // Equal numbers match without a look at the link's descriptor; a copy under another number
        // matches by its file.
        return link_fd >= 0 && (link_fd == fd || descriptor_is(link_fd, target));
    }
    struct stat device {};
    // stat follows symbolic links, so a device named through one still matches.
    return stat(setting, &device) == 0 && same_file(device, target);
}

} // namespace

bool caller_link_uses_fd(int fd) {
    for (int com = 1; com <= com_port_count; ++com) {
        const protocol::VariableName name = protocol::com_variable(com);
        const char* setting = std::getenv(name.text);
        if (setting != nullptr && setting[0] != '\0' && setting_reaches(setting, fd)) {
            return true;
        }
    }
    return false;
}

bool caller_link_uses_stdout() {
    return caller_link_uses_fd(1);
}

} // namespace pc
