// The running program's own directory: where its file really lies, also
// when it was started through a link elsewhere, as /usr/bin names a
// program of the package's library directory.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/posix/own_directory.h"
#include "tests/platform/posix/posix_fixture.h"
#include "tests/support/program_runner.h"

namespace {

using posix_test::PosixDir;

constexpr const char* marker = "own directory: ";

std::string build_tests_directory() {
    return std::filesystem::canonical(KROSCAN_BUILD_DIR "/tests").string();
}

// Started by the test below through a link, this prints what the running
// binary takes for its own directory.
TEST(OwnDirectoryHelper, DISABLED_Print) {
    std::printf("\n%s%s\n", marker, posix::own_directory().c_str());
}

class OwnDirectory : public PosixDir {};

TEST_F(OwnDirectory, IsWhereTheTestBinaryLies) {
    EXPECT_EQ(posix::own_directory(), build_tests_directory());
}

TEST_F(OwnDirectory, IsFoundThroughTheLinkItWasStartedBy) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    kro_test::make_directory(at("bin"));
    ASSERT_EQ(::symlink(self.c_str(), at("bin/linked").c_str()), 0);

    kro_test::RunSpec spec;
    spec.program = at("bin/linked");
    spec.arguments = {"--gtest_also_run_disabled_tests",
                      "--gtest_filter=OwnDirectoryHelper.DISABLED_Print"};
    spec.environment = kro_test::base_environment();
    const kro_test::RunResult run = kro_test::run_program(spec);
    ASSERT_EQ(run.exit_status, 0) << run.err;

    const size_t at_marker = run.out.find(marker);
    ASSERT_NE(at_marker, std::string::npos) << run.out;
    const size_t start = at_marker + std::string(marker).size();
    EXPECT_EQ(run.out.substr(start, run.out.find('\n', start) - start), build_tests_directory());
}

} // namespace
