#include "tools/scan/clamd_temp_dir.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tools {

std::string clamd_temp_dir(const std::string& root, const std::string& fallback) {
    struct stat info {};
    if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        access(root.c_str(), W_OK | X_OK) != 0) {
        return fallback;
    }
    const std::string dir = root + "/kro-scan-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return fallback;
    }
    // Made now or found: lstat, so that a link put there by another user
    // is never followed.
    if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0 || access(dir.c_str(), W_OK | X_OK) != 0) {
        return fallback;
    }
    return dir;
}

} // namespace tools
