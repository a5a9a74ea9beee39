#pragma once
// Keeps an archive's date across a change: the date a file carries is
// part of what a sysop sees of an upload, and stamping or clearing ads
// must not make it look new.

#include <string>

#include <sys/stat.h>

namespace tools {

struct ArchiveDate {
    bool known = false;
    struct timespec modified {};
};

ArchiveDate remember_date(const std::string& host_path);
void restore_date(const std::string& host_path, const ArchiveDate& date);

} // namespace tools
