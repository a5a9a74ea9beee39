#pragma once
// A unique temporary directory per test, removed with everything in it,
// and small file helpers for what tests write and read back.

#include <string>
#include <vector>

namespace kro_test {

class TempDir {
  public:
    explicit TempDir(const char* prefix = "kro-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // `relative` below the directory.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  private:
    std::string path_;
};

// Whole-file helpers on host paths; they fail the running test on error.
void write_file(const std::string& path, const std::string& bytes, unsigned mode = 0644);
void append_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path); // empty when missing
bool file_exists(const std::string& path);
long file_size(const std::string& path); // -1 when missing
void make_directory(const std::string& path);
// Every directory of `relative` ("a/b/c") below `base`, outer first.
void make_directories(const std::string& base, const std::string& relative);
void copy_file(const std::string& from, const std::string& to, unsigned mode = 0755);
void remove_tree(const std::string& path);
// Names of what a host directory holds (without . and ..), sorted; empty
// when it cannot be read.
std::vector<std::string> entries(const std::string& directory);
// How many files of `directory` hold exactly `bytes`.
int copies_in(const std::string& directory, const std::string& bytes);
// Waits up to a minute for something to appear at `path` (another process
// makes it); false when it never does.
bool wait_for_file(const std::string& path);

} // namespace kro_test
