#include "tools/common/file_bytes.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

int read_file_start(const std::string& path, size_t count, std::string& bytes) {
    bytes.clear();
    // Only a regular file: a FIFO or a device would hold the adapter
    // outside every time limit.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return -1;
    }
    char buffer[65536];
    while (bytes.size() < count) {
        size_t want = count - bytes.size();
        size_t got = fread(buffer, 1, want < sizeof buffer ? want : sizeof buffer, file);
        if (got == 0) {
            break;
        }
        bytes.append(buffer, got);
    }
    bool failed = ferror(file) != 0;
    fclose(file);
    return failed ? -1 : 0;
}

int write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            return -1;
        }
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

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
    if (fchmod(fd, info.st_mode & 07777) != 0 || write_all(fd, bytes) != 0 || fsync(fd) != 0) {
        close(fd);
        unlink(pattern.c_str());
        return -1;
    }
    if (close(fd) != 0 || !check(pattern) || rename(pattern.c_str(), path.c_str()) != 0) {
        unlink(pattern.c_str());
        return -1;
    }
    return 0;
}

int read_whole_file(const std::string& path, std::string& bytes) {
    return read_file_start(path, static_cast<size_t>(-1), bytes);
}

} // namespace tools
