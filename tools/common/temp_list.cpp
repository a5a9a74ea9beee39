/*
 * Writes names to a new file under TMPDIR, or /tmp when that is unset or empty; the TempList's
 * destructor removes it, so the record must outlive the tool reading the list.
 */
#include "tools/common/temp_list.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "platform/posix/write_new.h"

namespace tools {

TempList::~TempList() {
    if (!path.empty()) {
        unlink(path.c_str());
    }
}

int write_temp_list(const std::vector<std::string>& names, TempList& list) {
    const char* directory = getenv("TMPDIR");
    const std::string prefix =
        std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") + "/kro-list-";
    int fd = posix::create_unique(prefix, "", list.path);
    if (fd < 0) {
        perror("temporary list");
        return -1;
    }
    std::string text;
    for (const std::string& name : names) {
        text += name;
        text += '\n';
    }
    if (posix::write_all(fd, text) != 0) {
        close(fd);
        return -1;
    }
    // A write error may show only at close, so its result counts too.
    return close(fd) == 0 ? 0 : -1;
}

} // namespace tools
