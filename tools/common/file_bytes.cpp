/*
 * Replaces an existing file's content through a temporary file in the same directory, which is
 * renamed over it once it is complete. The shorter replace_file passes a check that accepts
 * everything.
 */
#include "tools/common/file_bytes.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/write_new.h"

namespace tools {

int replace_file(const std::string& path, const std::string& bytes) {
    return replace_file(path, bytes, [](const std::string&) { return true; });
}

int replace_file(const std::string& path, const std::string& bytes,
                 const std::function<bool(const std::string& written)>& check) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    std::string pattern = path + ".kro-XXXXXX";
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        perror(path.c_str());
        return -1;
    }
    if (fchmod(fd, info.st_mode & 07777) != 0 || posix::write_all(fd, bytes) != 0 ||
        fsync(fd) != 0) {
        close(fd);
        unlink(pattern.c_str());
        return -1;
    }
    // `check` gets the temporary file's path after the data is synced and closed. If it refuses,
    // the temporary file is deleted and the original stays untouched.
    if (close(fd) != 0 || !check(pattern) || rename(pattern.c_str(), path.c_str()) != 0) {
        unlink(pattern.c_str());
        return -1;
    }
    return 0;
}

} // namespace tools
