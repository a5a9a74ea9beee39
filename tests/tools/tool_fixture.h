#pragma once
// A board-like temporary directory per test for the adapter tests: the
// uploads in UP, the work directory WORK, a canary file beside them that
// no extraction may touch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_harness.h"

namespace tool_test {

// The work directory's state directory (ledger, notes), by its name.
constexpr char state_directory[] = ".kroscan";

class ToolTest : public ::testing::Test {
  protected:
    ToolTest();

    std::string at(const std::string& relative) const { return dir_ / relative; }
    // Runs an adapter in the temporary directory, with the test database.
    Ran adapter(const std::string& name, const std::vector<std::string>& args,
                const std::string& stdin_path = "", std::vector<std::string> env = {});
    // Runs a Debian tool in `cwd` (relative to the temporary directory).
    Ran host(const std::string& program, const std::vector<std::string>& args,
             const std::string& cwd = "");
    // Writes `bytes` to `relative`.
    void put(const std::string& relative, const std::string& bytes);
    // Replaces every occurrence of `from` by `to` (same length) in a file.
    void patch(const std::string& relative, const std::string& from, const std::string& to);
    // Every path below the temporary directory, relative, sorted.
    std::vector<std::string> tree() const;
    // Regular files of WORK with their contents, sorted by name (the
    // state directory, which the DOS directory search never lists, apart).
    std::vector<std::pair<std::string, std::string>> work_files() const;
    // The contents of those files alone, sorted.
    std::vector<std::string> work_contents() const;
    // Modification time in seconds.
    long mtime(const std::string& relative) const;
    void set_mtime(const std::string& relative, long seconds);
    // True when nothing but regular files is in WORK (its state directory
    // apart).
    bool work_is_plain() const;
    // True when an extraction into WORK left its uncertified note; the
    // reasons it gives go into `reasons`.
    bool uncertified(std::string* reasons = nullptr) const;

    kro_test::TempDir dir_{"kro-tools"};
};

} // namespace tool_test
