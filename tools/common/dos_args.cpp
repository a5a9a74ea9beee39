#include "tools/common/dos_args.h"

#include <sys/stat.h>

#include "platform/dos/paths.h"

namespace tools {

int map_existing(const std::string& dos_path, std::string& host) {
    if (dos_path.empty()) {
        return -1;
    }
    char out[dos::host_path_max];
    if (dos::host_path(dos_path.c_str(), out, sizeof out, dos::Resolve::existing) != 0) {
        return -1;
    }
    host = out;
    // A relative host path gets "./" before it, so that no name starting
    // with "-" or "!" can pass for an option of the tool it is handed to.
    if (!host.empty() && host[0] != '/') {
        host = "./" + host;
    }
    return 0;
}

bool ends_in_separator(const std::string& dos_path) {
    return !dos_path.empty() && (dos_path.back() == '\\' || dos_path.back() == '/');
}

int map_directory(const std::string& dos_path, std::string& host) {
    std::string trimmed = dos_path;
    // "X:\" and "\" keep their separator: they are roots, not names.
    while (trimmed.size() > 1 && ends_in_separator(trimmed) &&
           !(trimmed.size() == 3 && trimmed[1] == ':')) {
        trimmed.pop_back();
    }
    if (trimmed.size() == 2 && trimmed[1] == ':') {
        trimmed += '\\';
    }
    if (map_existing(trimmed, host) != 0) {
        return -1;
    }
    struct stat info {};
    if (stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return -1;
    }
    return 0;
}

} // namespace tools
