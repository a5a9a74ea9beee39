#pragma once
// Runs the built adapters and Debian's own tools from the tool tests,
// through the tests' program runner: never a shell, a working directory,
// standard input from a file when a row feeds one.

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"

namespace tool_test {

using kro_test::eicar;
using kro_test::entries;
using kro_test::test_signatures;

struct Ran {
    int code = -1;   // exit code, -1 when it did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

struct Launch {
    std::string cwd;                      // empty: the test's own
    std::string stdin_path;               // empty: /dev/null
    std::vector<std::string> env;         // extra "NAME=value" entries
    bool standard_handles_closed = false; // started with 0, 1 and 2 closed
    std::string run_directory; // non-empty: inherited as a run's work directory (RunSpec)
};

// The built adapter `name` (ARJ, PKZIP, ...) with `args`.
Ran run_adapter(const std::string& name, const std::vector<std::string>& args,
                const Launch& launch = {});

// A host program by absolute path with `args`.
Ran run_host(const std::string& program, const std::vector<std::string>& args,
             const Launch& launch = {});

} // namespace tool_test
