// DOS names over host names. The input first lists host entries to make in
// the current directory (one a line, until an empty line; the first byte of
// a line picks a directory ("d"), a symlink to the entry made before ("l")
// or a file (anything else), and
// one "/" puts the entry into a directory made earlier), then DOS paths to
// look up (one a line). Every entry must get one valid 8.3 name that no
// other entry of its directory has and that leads back to it, and the
// lookups must never fail in any way but an error result.
//
// Nothing but lookups ever reaches outside the current directory: a path
// that would climb above the temporary directory, or one from the host
// root, is not looked up.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/dos/paths.h"

namespace {

constexpr size_t max_entries = 40;
constexpr size_t max_queries = 40;
constexpr size_t host_name_max = 255;

struct Entry {
    std::string dir;  // "" (the current directory) or the directory made for it
    std::string name; // the host name in it
    std::string path() const { return dir.empty() ? name : dir + "/" + name; }
};

std::vector<std::string> split_lines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            lines.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
            start = i + 1;
        }
    }
    return lines;
}

bool usable_name(const std::string& name) {
    return !name.empty() && name.size() <= host_name_max && name != "." && name != ".." &&
           name.find('\0') == std::string::npos && name.find('/') == std::string::npos;
}

bool same_entry(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Makes the entry a line asks for; false when it cannot be made (a name
// already taken, a directory that was never made...).
bool make_entry(const std::string& line, const std::vector<Entry>& made, Entry& entry) {
    if (line.size() < 2) {
        return false;
    }
    const int kind = line[0] == 'd' ? 1 : line[0] == 'l' ? 2 : 0;
    std::string rest = line.substr(1);
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        entry.dir = rest.substr(0, slash);
        entry.name = rest.substr(slash + 1);
        struct stat st {};
        if (!usable_name(entry.dir) || ::lstat(entry.dir.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode)) {
            return false;
        }
    } else {
        entry.name = rest;
    }
    if (!usable_name(entry.name)) {
        return false;
    }
    const std::string path = entry.path();
    switch (kind) {
    case 0: {
        const uint8_t none[1] = {};
        if (kro_fuzz::host_exists(path)) {
            return false;
        }
        kro_fuzz::write_file(path, none, 0);
        return true;
    }
    case 1:
        return ::mkdir(path.c_str(), 0755) == 0;
    default:
        // Only ever to an entry made before, so a link stays inside.
        return !made.empty() && ::symlink(made.back().path().c_str(), path.c_str()) == 0;
    }
}

// Every entry's DOS name is a valid 8.3 name, unique in its directory, and
// both it and the entry's DOS form lead back to the entry.
void check_names(const std::vector<Entry>& made) {
    std::map<std::string, std::set<std::string>> names_in_dir;
    for (const Entry& entry : made) {
        char name[16] = {};
        const std::string dir = entry.dir.empty() ? "." : entry.dir;
        if (dos::dos_name_of(dir.c_str(), entry.name.c_str(), name, sizeof name) != 0) {
            continue; // an alias family can run out of ranks
        }
        kro_fuzz::check(dos::is_valid_83(name), "a DOS name that is not 8.3");
        kro_fuzz::check(names_in_dir[entry.dir].insert(name).second,
                        "two entries of one directory share a DOS name");

        std::string dos_path = name;
        if (!entry.dir.empty()) {
            char dir_name[16] = {};
            if (dos::dos_name_of(".", entry.dir.c_str(), dir_name, sizeof dir_name) != 0) {
                continue;
            }
            dos_path = std::string(dir_name) + "\\" + name;
        }
        char host[dos::host_path_max];
        kro_fuzz::check(dos::host_path(dos_path.c_str(), host, sizeof host) == 0,
                        "a DOS name that leads nowhere");
        kro_fuzz::check(same_entry(host, entry.path()), "a DOS name that leads elsewhere");

        // As an outside path the entry is given from the current directory
        // ("./", so that a name like "C:x" is no drive); a host name holding
        // a backslash cannot be given at all, as both separators separate.
        char form[512];
        const std::string outside = "./" + entry.path();
        if (outside.find('\\') == std::string::npos &&
            dos::dos_form(outside.c_str(), form, sizeof form) == 0) {
            kro_fuzz::check(dos::host_path(form, host, sizeof host) == 0,
                            "a DOS form that leads nowhere");
            kro_fuzz::check(same_entry(host, entry.path()), "a DOS form that leads elsewhere");
        }
    }
}

// A path is looked up only when it stays inside the temporary directory:
// relative ones start one level below it, drive C: at it.
bool stays_inside(const std::string& path) {
    if (path.empty() || path[0] == '\\' || path[0] == '/') {
        return false;
    }
    int depth = 1;
    size_t at = 0;
    if (path.size() >= 2 && path[1] == ':') {
        depth = 0;
        at = 2;
    }
    while (at <= path.size()) {
        size_t end = path.find_first_of("\\/", at);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(at, end - at);
        if (component == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        at = end + 1;
    }
    return true;
}

void check_valid_83(const std::string& name) {
    if (!dos::is_valid_83(name.c_str())) {
        return;
    }
    kro_fuzz::check(std::strlen(name.c_str()) <= 12, "an 8.3 name over 12 characters");
    for (const char* p = name.c_str(); *p != '\0'; ++p) {
        kro_fuzz::check(!(*p >= 'a' && *p <= 'z') && *p != ' ' && *p != '\\' && *p != '/',
                        "an 8.3 name with a character DOS does not take");
    }
}

void look_up(const std::string& path) {
    check_valid_83(path);
    if (path.find('\0') != std::string::npos || !stays_inside(path)) {
        return;
    }
    char host[dos::host_path_max];
    if (dos::host_path(path.c_str(), host, sizeof host) == 0) {
        kro_fuzz::check(kro_fuzz::host_exists(host), "an existing path that does not exist");
    } else {
        kro_fuzz::check(dos::error != 0, "a failed lookup without an error");
    }
    dos::host_path(path.c_str(), host, sizeof host, dos::Resolve::create);

    char form[512];
    if (dos::dos_form(path.c_str(), form, sizeof form) == 0) {
        for (const char* p = form; *p != '\0'; ++p) {
            kro_fuzz::check(*p != ' ' && *p != '<' && *p != '>' && *p != '|' && *p != ';' &&
                                static_cast<unsigned char>(*p) >= 0x21 &&
                                static_cast<unsigned char>(*p) < 0x7f,
                            "a DOS form with a character a command line treats specially");
        }
        kro_fuzz::check(dos::host_path(form, host, sizeof host) == 0,
                        "a DOS form that leads nowhere");
    }
    // A short buffer is refused whole, never cut.
    char small[4];
    if (dos::host_path(path.c_str(), small, sizeof small) == 0) {
        kro_fuzz::check(std::strlen(small) < sizeof small, "a path cut into a short buffer");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kro_fuzz::start_once();
    dos::reset_dir_index();

    const std::vector<std::string> lines = split_lines(data, size);
    std::vector<Entry> made;
    size_t line = 0;
    for (; line < lines.size() && !lines[line].empty(); ++line) {
        Entry entry;
        if (made.size() < max_entries && make_entry(lines[line], made, entry)) {
            made.push_back(entry);
        }
    }
    check_names(made);
    size_t queries = 0;
    for (++line; line < lines.size() && queries < max_queries; ++line, ++queries) {
        look_up(lines[line]);
    }

    kro_fuzz::empty_directory(".");
    dos::reset_dir_index();
    return 0;
}
