#include "tests/wwiv5_event/zip_uploads.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace wwiv5_test {

namespace {

using kro_test::read_file;
using kro_test::RunResult;
using kro_test::RunSpec;
using kro_test::write_file;

RunResult run_tool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& cwd) {
    RunSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    spec.cwd = cwd;
    spec.environment = {"PATH=/usr/bin:/bin", "LANG=C"};
    return kro_test::run_program(spec);
}

} // namespace

std::string zip_of_two(const std::string& first, const std::string& first_bytes,
                       const std::string& second, const std::string& second_bytes) {
    kro_test::TempDir dir("kro-zip");
    std::vector<std::string> arguments = {"-q", "-X", "out.zip", first};
    write_file(dir / first, first_bytes);
    if (!second.empty()) {
        write_file(dir / second, second_bytes);
        arguments.push_back(second);
    }
    const RunResult made = run_tool("/usr/bin/zip", arguments, dir.path());
    EXPECT_EQ(made.exit_status, 0) << made.err;
    return read_file(dir / "out.zip");
}

std::string zip_of(const std::string& member, const std::string& bytes) {
    return zip_of_two(member, bytes, "", "");
}

std::string damaged_zip() {
    kro_test::TempDir dir("kro-zip");
    write_file(dir / "README.TXT", std::string(400, 'r'));
    const RunResult made =
        run_tool("/usr/bin/zip", {"-q", "-X", "-0", "out.zip", "README.TXT"}, dir.path());
    EXPECT_EQ(made.exit_status, 0) << made.err;
    std::string bytes = read_file(dir / "out.zip");
    const size_t data = bytes.find(std::string(400, 'r'));
    EXPECT_NE(data, std::string::npos);
    bytes[data + 200] = 'X';
    return bytes;
}

std::string zip_comment(const std::string& bytes) {
    kro_test::TempDir dir("kro-zip");
    write_file(dir / "a.zip", bytes);
    return run_tool("/usr/bin/unzip", {"-z", "-qq", "a.zip"}, dir.path()).out;
}

std::string zip_names(const std::string& bytes) {
    kro_test::TempDir dir("kro-zip");
    write_file(dir / "a.zip", bytes);
    return run_tool("/usr/bin/unzip", {"-Z1", "a.zip"}, dir.path()).out;
}

} // namespace wwiv5_test
