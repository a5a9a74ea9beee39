/*
 * Takes a file's modification time before a change and sets it again afterwards; a time that could
 * not be read is not written.
 */
#include "tools/extract/archive_date.h"

#include <fcntl.h>

namespace tools {

ArchiveDate remember_date(const std::string& host_path) {
    ArchiveDate date;
    struct stat info {};
    if (stat(host_path.c_str(), &info) == 0) {
        date.known = true;
        date.modified = info.st_mtim;
    }
    return date;
}

void restore_date(const std::string& host_path, const ArchiveDate& date) {
    if (!date.known) {
        return;
    }
    // UTIME_OMIT leaves the access time as it is.
    struct timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, date.modified};
    utimensat(AT_FDCWD, host_path.c_str(), times, 0);
}

} // namespace tools
