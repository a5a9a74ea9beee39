// The clock that one upload's adapters share: started by the first, kept
// in the run's work directory, and what each adapter's time limit is cut
// to when the upload's time ends first.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "protocol/environment.h"
#include "tests/support/temp_dir.h"
#include "tools/adapters.h"
#include "tools/common/tool_runner.h"
#include "tools/common/upload_clock.h"

namespace {

// A run's work directory, open as the run's children hold it.
class RunDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        fd_ = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        close(fd_);
        unsetenv(protocol::upload_timeout_variable);
        unsetenv(protocol::tool_timeout_variable);
        tools::start_time_limit(-1);
    }
    std::string clock_path() const { return dir_ / ".kroscan/upload-start"; }
    void put_clock(const std::string& text) const {
        kro_test::make_directory(dir_ / ".kroscan");
        kro_test::write_file(clock_path(), text);
    }

    kro_test::TempDir dir_{"kro-clock"};
    int fd_ = -1;
};

TEST_F(RunDirectory, TheFirstAdapterStartsTheClockAndTheOthersShareIt) {
    EXPECT_EQ(tools::upload_start_ms(fd_, 1000), 1000);
    EXPECT_EQ(kro_test::read_file(clock_path()), "1000\n");
    EXPECT_EQ(tools::upload_start_ms(fd_, 5000), 1000);
    EXPECT_EQ(tools::upload_start_ms(fd_, 9000), 1000);
    // Nothing else is left in the state directory.
    EXPECT_EQ(kro_test::entries(dir_ / ".kroscan"), std::vector<std::string>{"upload-start"});
}

TEST(UploadClock, AnAdapterWithoutARunIsAnUploadOfItsOwn) {
    EXPECT_EQ(tools::upload_start_ms(-1, 1234), 1234);
}

// A clock that cannot be trusted is none.
struct BadClockCase {
    const char* label;
    const char* text; // the clock file's bytes; null: see `shape`
    enum class Shape { file, symlink, directory, state_is_a_file } shape;
};

std::ostream& operator<<(std::ostream& out, const BadClockCase& c) {
    return out << c.label;
}

class BadClock : public RunDirectory, public ::testing::WithParamInterface<BadClockCase> {};

TEST_P(BadClock, IsNone) {
    const BadClockCase& c = GetParam();
    using Shape = BadClockCase::Shape;
    switch (c.shape) {
    case Shape::file:
        put_clock(c.text);
        break;
    case Shape::symlink:
        put_clock("1000\n");
        ASSERT_EQ(rename(clock_path().c_str(), (dir_ / "elsewhere").c_str()), 0);
        ASSERT_EQ(symlink((dir_ / "elsewhere").c_str(), clock_path().c_str()), 0);
        break;
    case Shape::directory:
        kro_test::make_directory(dir_ / ".kroscan");
        kro_test::make_directory(clock_path());
        break;
    case Shape::state_is_a_file:
        kro_test::write_file(dir_ / ".kroscan", "not a directory\n");
        break;
    }
    EXPECT_EQ(tools::upload_start_ms(fd_, 5000), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadClock,
    ::testing::Values(BadClockCase{"empty", "", BadClockCase::Shape::file},
                      BadClockCase{"words", "soon\n", BadClockCase::Shape::file},
                      BadClockCase{"no_line_end", "1000", BadClockCase::Shape::file},
                      BadClockCase{"negative", "-1000\n", BadClockCase::Shape::file},
                      BadClockCase{"trailing_words", "1000 ms\n", BadClockCase::Shape::file},
                      BadClockCase{"after_now", "9000\n", BadClockCase::Shape::file},
                      BadClockCase{"symlink", nullptr, BadClockCase::Shape::symlink},
                      BadClockCase{"directory", nullptr, BadClockCase::Shape::directory},
                      BadClockCase{"state_is_a_file", nullptr,
                                   BadClockCase::Shape::state_is_a_file}),
    [](const ::testing::TestParamInfo<BadClockCase>& info) { return info.param.label; });

struct TimeoutCase {
    const char* label;
    const char* text; // null: unset
    unsigned seconds;
};

std::ostream& operator<<(std::ostream& out, const TimeoutCase& c) {
    return out << c.label;
}

class UploadTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(UploadTimeout, IsReadAsWholeSecondsInItsRange) {
    const TimeoutCase& c = GetParam();
    if (c.text == nullptr) {
        unsetenv(protocol::upload_timeout_variable);
    } else {
        setenv(protocol::upload_timeout_variable, c.text, 1);
    }
    EXPECT_EQ(tools::upload_timeout_s(), c.seconds);
    unsetenv(protocol::upload_timeout_variable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadTimeout,
    ::testing::Values(TimeoutCase{"unset", nullptr, 600}, TimeoutCase{"empty", "", 600},
                      TimeoutCase{"one", "1", 1}, TimeoutCase{"ninety", "90", 90},
                      TimeoutCase{"a_day", "86400", 86400}, TimeoutCase{"past_a_day", "86401", 600},
                      TimeoutCase{"zero", "0", 600}, TimeoutCase{"negative", "-5", 600},
                      TimeoutCase{"blank_first", " 5", 600}, TimeoutCase{"plus", "+5", 600},
                      TimeoutCase{"unit", "5s", 600}, TimeoutCase{"fraction", "1.5", 600},
                      TimeoutCase{"huge", "99999999999999999999", 600}),
    [](const ::testing::TestParamInfo<TimeoutCase>& info) { return info.param.label; });

// An upload whose time is spent runs nothing more: the archivers answer
// 255 without starting a tool.
TEST_F(RunDirectory, ASpentUploadStartsNoTool) {
    setenv(protocol::upload_timeout_variable, "5", 1);
    put_clock(std::to_string(tools::boot_clock_ms() - 6000) + "\n");
    tools::start_time_limit(fd_);
    EXPECT_TRUE(tools::time_spent());
    EXPECT_TRUE(tools::upload_time_spent());
    const tools::ToolRun run = tools::run_tool("/bin/true", {});
    EXPECT_FALSE(run.started);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(tools::archiver_code(run), 255);
}

// The adapter's own limit is what is left of the upload's when that ends
// first: a tool still running then is stopped.
TEST_F(RunDirectory, AToolRunningWhenTheUploadsTimeEndsIsStopped) {
    setenv(protocol::upload_timeout_variable, "2", 1);
    put_clock(std::to_string(tools::boot_clock_ms() - 1000) + "\n");
    tools::start_time_limit(fd_);
    EXPECT_FALSE(tools::upload_time_spent());
    const tools::ToolRun run = tools::run_tool("/bin/sleep", {"30"});
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timed_out);
    EXPECT_TRUE(tools::upload_time_spent());
    EXPECT_EQ(tools::archiver_code(run), 255);
}

// Where the adapter's own limit ends first, the upload's time is not what
// ran out: what the adapter left undone is its own failure.
TEST_F(RunDirectory, TheToolLimitEndingFirstLeavesTheUploadsTime) {
    setenv(protocol::tool_timeout_variable, "1", 1);
    tools::start_time_limit(fd_);
    const tools::ToolRun run = tools::run_tool("/bin/sleep", {"30"});
    EXPECT_TRUE(run.timed_out);
    EXPECT_FALSE(tools::upload_time_spent());
}

// An unusable clock in the run's work directory (a broken or vanished
// work directory) leaves the adapter its own limits: the clock only bounds
// the time, and the upload's own test needs no work directory.
TEST_F(RunDirectory, AnUnusableClockLeavesTheAdapterItsOwnLimits) {
    put_clock("garbage\n");
    setenv(protocol::upload_timeout_variable, "1", 1);
    tools::start_time_limit(fd_);
    EXPECT_FALSE(tools::upload_time_spent());
    EXPECT_TRUE(tools::run_ok(tools::run_tool("/bin/true", {})));
    const tools::ToolRun run = tools::run_tool("/bin/sleep", {"30"});
    EXPECT_TRUE(run.timed_out);
    EXPECT_TRUE(tools::upload_time_spent());
}

} // namespace
