/*
 * Reads a file, or at most its first count bytes, into a string in pieces of up to 64 KB.
 */
#include "tools/file_bytes.h"

#include <cstdio>

namespace tools {

int read_file_start(const std::string& path, size_t count, std::string& bytes) {
    bytes.clear();
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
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
    // fread gives 0 at the end of the file and on an error alike; only ferror, asked before
    // fclose, tells them apart.
    bool failed = ferror(file) != 0;
    fclose(file);
    return failed ? -1 : 0;
}

int read_whole_file(const std::string& path, std::string& bytes) {
    return read_file_start(path, static_cast<size_t>(-1), bytes);
}

} // namespace tools
