// The one way an adapter runs a Debian tool: its time limit, its size cap,
// its watch, and the codes it passes on.

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tools/adapters.h"
#include "tools/common/tool_runner.h"

namespace {

// The time limit is the adapter's whole budget: a tool that outlasts it is
// stopped, and the archivers then answer 255.
TEST(ToolRunner, AToolPastTheLimitIsStopped) {
    ASSERT_EQ(setenv("KROSCAN_TOOL_TIMEOUT", "1", 1), 0);
    tools::start_time_limit();
    tools::ToolRun run = tools::run_tool("/bin/sleep", {"30"});
    unsetenv("KROSCAN_TOOL_TIMEOUT");
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(tools::archiver_code(run), 255);
    tools::start_time_limit();
}

TEST(ToolRunner, ExitCodesAndCapturePassThrough) {
    tools::start_time_limit();
    std::string out;
    tools::ToolRun run = tools::run_tool_capture("/bin/echo", {"hello"}, out);
    EXPECT_TRUE(tools::run_ok(run));
    EXPECT_EQ(out, "hello\n");
    EXPECT_EQ(tools::archiver_code(tools::run_tool("/bin/false", {})), 1);
    tools::ToolRun missing = tools::run_tool("/nonexistent/tool", {});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(tools::archiver_code(missing), 255);
}

} // namespace

namespace {

// The size cap holds while the tool writes, not only afterwards: the file
// stops at the cap, the tool is stopped, and this process's own limit is
// what it was before.
TEST(ToolRunner, AFilePastTheSizeCapStopsTheTool) {
    kro_test::TempDir dir("kro-cap");
    const std::string path = dir / "OUT.DAT";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    tools::ToolIo io;
    io.stdout_fd = fd;
    io.max_file_bytes = 4096;
    tools::start_time_limit();
    tools::ToolRun run = tools::run_tool("/usr/bin/head", {"-c", "1000000", "/dev/zero"}, io);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    close(fd);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.size_limited);
    EXPECT_NE(tools::archiver_code(run), 0);
    EXPECT_EQ(info.st_size, 4096);
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
}

// A captured output is such a file: what an adapter holds of it stops at
// the cap however much the tool had to say.
TEST(ToolRunner, ACaptureStopsAtTheSizeCap) {
    tools::ToolIo io;
    io.max_file_bytes = 4096;
    tools::start_time_limit();
    std::string out;
    tools::ToolRun run =
        tools::run_tool_capture("/usr/bin/head", {"-c", "1000000", "/dev/zero"}, out, io);
    EXPECT_TRUE(run.size_limited);
    EXPECT_FALSE(tools::run_ok(run));
    EXPECT_EQ(out.size(), 4096U);
}

} // namespace

namespace {

bool third_look_stops(void* context) {
    int& looks = *static_cast<int*>(context);
    return ++looks < 3;
}

// The watch over a running tool: when it answers false the tool is stopped
// then, long before it would have ended, and the archivers answer 255.
TEST(ToolRunner, AToolIsStoppedWhenItsWatchSaysSo) {
    int looks = 0;
    tools::ToolIo io;
    io.keep_going = third_look_stops;
    io.keep_going_context = &looks;
    tools::start_time_limit();
    tools::ToolRun run = tools::run_tool("/bin/sleep", {"30"}, io);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.stopped);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(looks, 3);
    EXPECT_EQ(tools::archiver_code(run), 255);
}

} // namespace
