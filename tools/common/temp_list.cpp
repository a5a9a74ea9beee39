#include "tools/common/temp_list.h"
#include "tools/common/file_bytes.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace tools {

TempList::~TempList() {
    if (!path.empty()) {
        unlink(path.c_str());
    }
}

int write_temp_list(const std::vector<std::string>& names, TempList& list) {
    const char* directory = getenv("TMPDIR");
    std::string pattern =
        std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
        "/kro-list-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) {
        perror("temporary list");
        return -1;
    }
    list.path = buffer.data();
    std::string text;
    for (const std::string& name : names) {
        text += name;
        text += '\n';
    }
    if (write_all(fd, text) != 0) {
        close(fd);
        return -1;
    }
    return close(fd) == 0 ? 0 : -1;
}

} // namespace tools
