/*
 * Keeps one process-wide piece of state, the temporary directory's path, and builds the file
 * helpers and failure reporting around it. An empty path means set-up has not run, so start_once
 * must come before host. Trouble in set-up or in writing a file aborts through fail, while
 * clean-up ignores removal errors.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/console/console.h"
#include "platform/pc/machine.h"

namespace kro_fuzz {

namespace {

std::string root_dir;

void remove_root() {
    if (root_dir.empty()) {
        return;
    }
    // The current directory lies inside the tree that goes.
    if (::chdir("/") != 0) {
        return;
    }
    // With an error code a failed removal is not thrown; an exception leaving an exit handler
    // would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(root_dir, ignored);
    root_dir.clear();
}

} // namespace

void start_once() {
    if (!root_dir.empty()) {
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kro-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("cannot make the temporary directory");
    }
    root_dir = pattern;
    std::atexit(remove_root);
    const std::string cwd = host("CWD");
    if (::mkdir(cwd.c_str(), 0755) != 0 || ::chdir(cwd.c_str()) != 0) {
        fail("cannot enter the temporary directory");
    }
    ::setenv("KROSCAN_DRIVE_C", root_dir.c_str(), 1);

    pc::boot();
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) {
        fail("cannot open /dev/null");
    }
    console::set_output(null_fd, false, false);
}

const std::string& root() {
    return root_dir;
}

std::string host(const std::string& name) {
    return root_dir + "/" + name;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("cannot write an input file");
    }
    size_t written = 0;
    while (written < size) {
        // One write may take only part: if 4 of 10 bytes go, the next call starts at data + 4 with
        // 6 left.
        const ssize_t got = ::write(fd, data + written, size - written);
        if (got <= 0) {
            ::close(fd);
            fail("cannot write an input file");
        }
        written += static_cast<size_t>(got);
    }
    ::close(fd);
}

bool host_exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symlink counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

void empty_directory(const std::string& dir) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    // abort skips exit handlers, so remove_root does not run and the directory stays.
    std::abort();
}

bool terminated(const char* field, size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}

} // namespace kro_fuzz
