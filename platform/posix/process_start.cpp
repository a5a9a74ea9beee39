/*
 * Looks up single fields of a process's /proc stat line, read afresh on each call. Both lookups
 * share one field splitter, whose empty string for a failed read or a missing field becomes the
 * caller's own failure value.
 */
#include "platform/posix/process_start.h"

#include <cstdlib>

#include "platform/posix/read_file.h"

namespace posix {

namespace {

// Field `wanted` (3 or later) of /proc/PID/stat: the fields after the
// command name in parentheses, which may hold anything, parentheses too.
std::string stat_field(pid_t pid, int wanted) {
    std::string stat;
    if (read_file_start("/proc/" + std::to_string(pid) + "/stat", 4096, stat) != 0) {
        return "";
    }
    // The search runs from the back because the command name can hold a parenthesis itself: in "7
    // (a) b) S 1" the last one ends the name, so field 3 is "S" and field 4 is "1".
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) {
        return "";
    }
    size_t at = close_paren + 1;
    for (int field = 3; field <= wanted; ++field) {
        const size_t start = stat.find_first_not_of(' ', at);
        if (start == std::string::npos) {
            return "";
        }
        const size_t end = stat.find(' ', start);
        if (field == wanted) {
            return stat.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        if (end == std::string::npos) {
            return "";
        }
        at = end;
    }
    return "";
}

} // namespace

std::string process_start_time(pid_t pid) {
    return pid > 0 ? stat_field(pid, 22) : "";
}

pid_t process_parent(pid_t pid) {
    const std::string parent = pid > 0 ? stat_field(pid, 4) : "";
    return parent.empty() ? -1 : static_cast<pid_t>(std::atol(parent.c_str()));
}

} // namespace posix
