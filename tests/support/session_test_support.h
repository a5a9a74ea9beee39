#pragma once
// Small helpers of the tests of the session file, the settings record and
// the sysop log: a short temporary directory per test with its DOS path,
// whole files in and out, a console into a file, and a forked child that
// runs inside that directory so that the test process never changes its
// own working directory.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/dos/dir_index.h"
#include "platform/dos/paths.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

namespace session_test {

// A fresh directory below /tmp, removed with everything in it at the end.
// Short and at a fixed place, whatever TMPDIR says: the tests fill DOS
// fields up to their width from its path.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/ksXXXXXX";
        char* made = ::mkdtemp(pattern);
        if (made != nullptr) {
            host_ = made;
        }
    }
    ~TempDir() {
        if (!host_.empty()) {
            kro_test::remove_tree(host_);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& host() const { return host_; }
    std::string host(const std::string& name) const { return host_ + "/" + name; }

    // The directory as the system sees it, a DOS path from the root.
    std::string dos() const {
        char out[dos::host_path_max] = {};
        if (dos::dos_form(host_.c_str(), out, sizeof out) != 0) {
            return host_; // the host path is a DOS path from the root as well
        }
        return out;
    }
    std::string dos(const std::string& name) const { return dos() + "\\" + name; }

  private:
    std::string host_;
};

// Whole files in and out, as every area's tests have them.
using kro_test::file_exists;
using kro_test::read_file;
using kro_test::write_file;

// The path layer caches directory names for the process. A test drops them
// when it ends, and so does every process at its exit, forked children and
// those that the system itself ends included, so that nothing is reported
// as leaked.
inline void drop_cached_names() {
    dos::reset_dir_index();
}
inline void drop_cached_names_at_exit() {
    static const bool registered = std::atexit(drop_cached_names) == 0;
    (void)registered;
}

// A fresh virtual PC whose console writes into a file of `dir`.
class ConsoleToFile {
  public:
    explicit ConsoleToFile(const TempDir& dir) {
        drop_cached_names_at_exit();
        drop_cached_names();
        pc::boot();
        fd_ =
            ::open(dir.host("console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        console::set_output(fd_, false, false);
    }
    ~ConsoleToFile() {
        drop_cached_names();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ConsoleToFile(const ConsoleToFile&) = delete;
    ConsoleToFile& operator=(const ConsoleToFile&) = delete;

  private:
    int fd_ = -1;
};

// What a child run in a directory left behind: its exit status (-1 when it
// did not exit normally) and the text it handed back.
struct ChildRun {
    int status = -1;
    std::string text;
};

// Runs `body` in a forked child whose working directory is `host_dir`.
// The child hands back the text `body` returns and exits with 0; when the
// system ends the process itself, that exit status is what comes back.
inline ChildRun run_in_dir(const std::string& host_dir, const std::function<std::string()>& body) {
    ChildRun run;
    int channel[2];
    if (::pipe(channel) != 0) {
        return run;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        if (::chdir(host_dir.c_str()) != 0) {
            ::_exit(120);
        }
        std::string text = body();
        ssize_t ignored = ::write(channel[1], text.data(), text.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        run.text.append(buffer, static_cast<size_t>(got));
    }
    ::close(channel[0]);
    int wait_status = 0;
    if (pid > 0 && ::waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    }
    return run;
}

} // namespace session_test
