#pragma once
// findfirst / findnext over a directory, as the DOS run time has them.
// Only entries whose attributes fit the mask are returned (directories
// only with attr_directory, hidden and system files only when asked for,
// never the volume label). Every entry exactly once, in DOS-name order,
// including entries created while the search is under way: at the end the
// directory is read again for names not yet returned. A symlink is a file
// and is never followed. Patterns match as DOS matches them ("*" alone
// takes only names without an extension, "*.*" every name); "." and ".."
// are never returned.

#include <cstdint>

namespace dos {

struct FindState; // host side of a search, owned by the FindData

struct FindData {
    uint8_t attributes = 0; // attr_* bits of the entry
    uint16_t time = 0;      // DOS packed time and date of the last change
    uint16_t date = 0;
    int32_t size = 0;
    char name[13] = {}; // the DOS name: 8.3 with its dot, NUL-terminated
    // Which reading of the directory brought the entry: 1 for what was
    // there when the search began, n + 1 for what appeared while the
    // entries of reading n were being returned.
    uint16_t round = 0;
    FindState* state = nullptr;
};

// 0 when an entry was found, -1 with dos::error (err_not_found,
// err_path_not_found, err_no_more_files) when none. The pattern is a DOS
// path whose last component may hold "*" and "?" ("WORK\*.*").
int findfirst(const char* pattern, FindData& data, unsigned attribute_mask);
int findnext(FindData& data);
// Releases the host side; findnext at the end does it too. Safe twice.
void findclose(FindData& data);

} // namespace dos
