/*
 * Derives the executable's directory by trimming the last component off its path.
 */
#include "platform/posix/own_directory.h"

#include <climits>

#include <unistd.h>

namespace posix {

std::string own_directory() {
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0) {
        return {};
    }
    // readlink writes no terminating null, so length marks the end.
    const std::string exe(path, static_cast<size_t>(length));
    return exe.substr(0, exe.rfind('/'));
}

} // namespace posix
