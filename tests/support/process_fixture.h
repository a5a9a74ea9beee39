#pragma once
// A temporary directory with fake programs (small sh scripts) and a booted
// virtual PC whose console writes to a file, for the tests of processes
// and of the child runner. Header only, so both test areas can use it.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

namespace process_test {

// What a forked child reports: the call's result and dos::error after it.
struct Outcome {
    int result = 0;
    int error = 0;
};

// Runs `call(ctx)` in a forked child whose current directory is `cwd` and
// whose PATH is `path`, and returns what it gave. The child ends with
// _exit so that nothing of the test framework runs twice.
inline Outcome run_forked(const std::string& cwd, const std::string& path, int (*call)(void*),
                          void* ctx) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        Outcome out;
        if (chdir(cwd.c_str()) != 0 || setenv("PATH", path.c_str(), 1) != 0) {
            out.result = -1000;
        } else {
            dos::error = 0;
            out.result = call(ctx);
            out.error = dos::error;
        }
        ssize_t n = write(pipe_fds[1], &out, sizeof out);
        _exit(n == static_cast<ssize_t>(sizeof out) ? 0 : 1);
    }
    close(pipe_fds[1]);
    Outcome out;
    ssize_t n = read(pipe_fds[0], &out, sizeof out);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(n, static_cast<ssize_t>(sizeof out)) << "forked child gave no outcome";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

class ProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        root = dir_.path();
        pc::boot();
        console_path = root + "/console.out";
        console_fd = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(console_fd, 0);
        console::set_output(console_fd, false, false);
        const char* p = std::getenv("PATH");
        saved_path = p != nullptr ? p : "";
    }

    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        if (console_fd >= 0) {
            close(console_fd);
        }
        console::reset();
        dos::reset_dir_index(); // names cached by the path layer
    }

    void plain_file(const std::string& path, const std::string& body, unsigned mode) {
        kro_test::write_file(path, body, mode);
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }

    // A fake program: `body` after "#!/bin/sh\n" in dir/name.
    void script(const std::string& dir, const std::string& name, const std::string& body,
                unsigned mode = 0755) {
        plain_file(dir + "/" + name, "#!/bin/sh\n" + body + "\n", mode);
    }

    std::string subdir(const std::string& name) {
        std::string dir = root + "/" + name;
        mkdir(dir.c_str(), 0755);
        return dir;
    }

    static std::string read_file(const std::string& path) { return kro_test::read_file(path); }

    std::string console_text() const { return read_file(console_path); }

    template <typename Call>
    Outcome in_child(const std::string& cwd, const std::string& path, Call call) {
        return run_forked(
            cwd, path, [](void* ctx) { return (*static_cast<Call*>(ctx))(); }, &call);
    }

    kro_test::TempDir dir_{"kro-proc"}; // removed with the fixture
    std::string root;
    std::string console_path;
    int console_fd = -1;
    std::string saved_path;
};

} // namespace process_test
