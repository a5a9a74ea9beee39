/*
 * Gives tests a temporary directory of their own that is removed with its object, and helpers to
 * write, read, list and wait for files in it. The helpers that create or write report trouble as a
 * test failure and return, so the test goes on; those that look or read answer with an empty
 * result, false or -1 instead. Copying, listing and counting are built on the same whole-file
 * reads and writes.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kro_test {

TempDir::TempDir(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the directory would land in the root.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        remove_tree(path_);
    }
}

namespace {

// Returns 0 whatever happened, because any other value would stop nftw and leave the rest of the
// tree behind.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    chmod(path, 0700); // a read-only member must go too
    ::remove(path);    // what cannot go is left; the next test has its own directory
    return 0;
}

// A write may take fewer bytes than asked, so the loop goes on from what is done. An interrupted
// call is repeated; any other failure is reported once and leaves the file partly written.
void write_all(int fd, const std::string& bytes, const std::string& path) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ADD_FAILURE() << "write " << path << ": " << std::strerror(errno);
            return;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

// Two walks are needed: entries can be removed only from a writable directory, and the removing
// walk reaches a directory after its entries, too late to open it up.
void remove_tree(const std::string& path) {
    // Directories are made writable before their entries go (depth first).
    chmod(path.c_str(), 0700);
    nftw(
        path.c_str(),
        [](const char* p, const struct stat* st, int flag, struct FTW*) {
            if (flag == FTW_D) {
                chmod(p, 0700);
            }
            (void)st;
            return 0;
        },
        16, FTW_PHYS);
    // FTW_DEPTH hands over entries before their directory, which must be empty to be removed.
    // FTW_PHYS takes a symbolic link as itself, so the walk does not enter its target.
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void write_file(const std::string& path, const std::string& bytes, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
        return;
    }
    write_all(fd, bytes, path);
    ::close(fd);
    // The mode given to open counts only for a new file and is reduced by the umask: 0666 under
    // umask 022 would give 0644. This sets it exactly, for an existing file too.
    chmod(path.c_str(), mode);
}

// An existing file keeps its mode and content; a missing one is created.
void append_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
        return;
    }
    write_all(fd, bytes, path);
    ::close(fd);
}

// A file that cannot be opened reads as empty, so callers cannot tell it from an empty one;
// set_user relies on this for its first record. A read error ends the loop with what was read so
// far.
std::string read_file(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool file_exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link without a target counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

long file_size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Tells a missing file from an empty one, whose size is 0.
        return -1;
    }
    return static_cast<long>(st.st_size);
}

void make_directory(const std::string& path) {
    // A directory that is already there is accepted, which lets make_directories pass over
    // existing levels.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        ADD_FAILURE() << "mkdir " << path << ": " << std::strerror(errno);
    }
}

// For "a/b" this makes base/a and then base/a/b; base itself must exist.
void make_directories(const std::string& base, const std::string& relative) {
    std::string made = base;
    for (size_t at = 0; at != std::string::npos;) {
        const size_t next = relative.find('/', at);
        made += "/" + relative.substr(at, next == std::string::npos ? next : next - at);
        make_directory(made);
        at = next == std::string::npos ? next : next + 1;
    }
}

void copy_file(const std::string& from, const std::string& to, unsigned mode) {
    const std::string bytes = read_file(from);
    // An empty source is reported just like a missing one, and the empty target is still written.
    if (bytes.empty()) {
        ADD_FAILURE() << "nothing to copy at " << from;
    }
    write_file(to, bytes, mode);
}

std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // readdir promises no order; sorting gives tests a stable one.
    std::sort(names.begin(), names.end());
    return names;
}

// Looks at one level only. A subdirectory reads as empty, so it counts when bytes is empty.
int copies_in(const std::string& directory, const std::string& bytes) {
    int found = 0;
    for (const std::string& name : entries(directory)) {
        found += read_file(directory + "/" + name) == bytes ? 1 : 0;
    }
    return found;
}

// Looks every 10 ms for up to 60 seconds, on a clock that changes of the system time do not move.
// True means the name exists, not that its writer has finished.
bool wait_for_file(const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!file_exists(path)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace kro_test
