#pragma once
// A temporary directory per test for the Linux side's file helpers, and a
// way to make a write fail part way: a file size limit, under which a
// write past it fails with EFBIG instead of raising SIGXFSZ.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>

#include "tests/support/temp_dir.h"

namespace posix_test {

class PosixDir : public ::testing::Test {
  protected:
    std::string at(const std::string& relative) const { return dir_ / relative; }

    // The names in a directory of the test, "." and ".." left out, sorted.
    std::vector<std::string> names_in(const std::string& relative = "") const {
        std::vector<std::string> names;
        DIR* dir = opendir(relative.empty() ? dir_.path().c_str() : at(relative).c_str());
        if (dir == nullptr) {
            return names;
        }
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    kro_test::TempDir dir_{"kro-posix"};
};

// While it lives, no file of this process may grow past `bytes`.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit before_{};
    void (*previous_)(int) = nullptr;
};

} // namespace posix_test
