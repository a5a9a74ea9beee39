/*
 * Turns a Launch into the program runner's specification, runs the program and copies its exit
 * status and both outputs into a Ran. Adapters take the same path as host tools, with the build's
 * tool directory put before their name.
 */
#include "tests/tools/tool_harness.h"

#include <cstdlib>

#include "tests/support/program_runner.h"

namespace tool_test {

namespace {

std::vector<std::string> environment(const Launch& launch) {
    // The list starts from a fixed PATH instead of a copy of the caller's environment. The
    // launch's own entries go in last, after the defaults.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    const std::vector<std::string> passed = kro_test::base_environment();
    env.insert(env.end(), passed.begin(), passed.end());
    if (const char* home = getenv("HOME")) {
        env.push_back(std::string("HOME=") + home);
    }
    env.insert(env.end(), launch.env.begin(), launch.env.end());
    return env;
}

} // namespace

Ran run_host(const std::string& program, const std::vector<std::string>& args,
             const Launch& launch) {
    kro_test::RunSpec spec;
    spec.program = program;
    spec.arguments = args;
    spec.environment = environment(launch);
    spec.cwd = launch.cwd;
    spec.stdin_path = launch.stdin_path;
    spec.standard_handles_closed = launch.standard_handles_closed;
    spec.run_directory = launch.run_directory;
    const kro_test::RunResult run = kro_test::run_program(spec);
    Ran ran;
    ran.code = run.exit_status;
    ran.out = run.out;
    ran.err = run.err;
    return ran;
}

Ran run_adapter(const std::string& name, const std::vector<std::string>& args,
                const Launch& launch) {
    return run_host(std::string(KROSCAN_TOOL_DIR) + "/" + name, args, launch);
}

} // namespace tool_test
