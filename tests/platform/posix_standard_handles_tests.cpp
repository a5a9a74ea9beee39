// The standard handles a program holds before it opens anything: a closed
// one gets /dev/null, an open one stays what it was, and the first file
// opened afterwards never takes 0, 1 or 2.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/standard_handles.h"
#include "tests/support/temp_dir.h"

namespace {

struct HandlesCase {
    const char* label;
    bool closed[3]; // which of 0, 1 and 2 the program starts without
};

std::ostream& operator<<(std::ostream& out, const HandlesCase& c) {
    return out << c.label;
}

std::string target_of(int fd) {
    char link[PATH_MAX] = {};
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    return length > 0 ? std::string(link, static_cast<size_t>(length)) : "closed";
}

// What a child that starts with the case's handles closed finds after the
// call, one line per handle ("target access-mode"), and then whether the
// next file it opens got one of their numbers.
std::string run_child(const HandlesCase& c, const std::string& probe) {
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
        return "no pipe";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        for (int fd = 0; fd < 3; ++fd) {
            if (c.closed[fd]) {
                close(fd);
            }
        }
        posix::hold_standard_handles();
        std::string text;
        for (int fd = 0; fd < 3; ++fd) {
            text += target_of(fd) + " " + std::to_string(fcntl(fd, F_GETFL) & O_ACCMODE) + "\n";
        }
        const int next = open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        text += next > 2 ? "next above 2\n" : "next " + std::to_string(next) + "\n";
        [[maybe_unused]] const ssize_t written = write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

class StandardHandles : public ::testing::TestWithParam<HandlesCase> {};

TEST_P(StandardHandles, ClosedOnesHoldDevNullOpenOnesStay) {
    const HandlesCase& c = GetParam();
    kro_test::TempDir dir{"kro-handles"};
    std::string expected;
    for (int fd = 0; fd < 3; ++fd) {
        const int mode = fd == 0 ? O_RDONLY : O_WRONLY;
        expected += c.closed[fd]
                        ? "/dev/null " + std::to_string(mode)
                        : target_of(fd) + " " + std::to_string(fcntl(fd, F_GETFL) & O_ACCMODE);
        expected += "\n";
    }
    expected += "next above 2\n";
    EXPECT_EQ(run_child(c, dir / "probe"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardHandles,
    ::testing::Values(HandlesCase{"all_open", {false, false, false}},
                      HandlesCase{"all_closed", {true, true, true}},
                      HandlesCase{"input_closed", {true, false, false}},
                      HandlesCase{"output_closed", {false, true, false}},
                      HandlesCase{"error_closed", {false, false, true}},
                      HandlesCase{"output_and_error_closed", {false, true, true}},
                      HandlesCase{"input_and_error_closed", {true, false, true}}),
    [](const ::testing::TestParamInfo<HandlesCase>& info) { return info.param.label; });

} // namespace
