#include "tests/tools/tool_harness.h"

#include <cstdio>
#include <cstdlib>

#include "tests/support/program_runner.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tool_test {

namespace {

std::string read_all(FILE* file) {
    std::string text;
    rewind(file);
    char buffer[8192];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

std::vector<std::string> environment(const Launch& launch) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR", "HOME"}) {
        if (const char* value = getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    env.insert(env.end(), launch.env.begin(), launch.env.end());
    return env;
}

} // namespace

Ran run_host(const std::string& program, const std::vector<std::string>& args,
             const Launch& launch) {
    Ran ran;
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    if (out == nullptr || err == nullptr) {
        return ran;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string in_path = launch.stdin_path.empty() ? "/dev/null" : launch.stdin_path;
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    if (!launch.cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
    }
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = kro_test::c_strings(words);
    std::vector<std::string> env = environment(launch);
    std::vector<char*> envp = kro_test::c_strings(env);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ran.out = read_all(out);
    ran.err = read_all(err);
    fclose(out);
    fclose(err);
    return ran;
}

Ran run_adapter(const std::string& name, const std::vector<std::string>& args,
                const Launch& launch) {
    return run_host(std::string(KROSCAN_TOOL_DIR) + "/" + name, args, launch);
}

} // namespace tool_test
