// The list of Debian programs kro-install --check looks for is the list of
// what the adapters run: every full path the adapters' sources name is in
// it, and nothing in it is named nowhere.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/common/debian_programs.h"

namespace {

std::set<std::string> paths_named_in_tools() {
    std::set<std::string> named;
    const std::regex program_path("\"(/usr/s?bin/[A-Za-z0-9_.+-]+)\"");
    const std::filesystem::path tools = std::filesystem::path(KROSCAN_SOURCE_DIR) / "tools";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tools)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h") ||
            entry.path().filename() == "debian_programs.h") {
            continue;
        }
        const std::string text = kro_test::read_file(entry.path().string());
        for (std::sregex_iterator it(text.begin(), text.end(), program_path), end; it != end;
             ++it) {
            named.insert((*it)[1].str());
        }
    }
    return named;
}

TEST(DebianPrograms, AreWhatTheAdaptersRun) {
    std::set<std::string> listed;
    for (const tools::DebianProgram& program : tools::debian_programs) {
        listed.insert(program.path);
        EXPECT_NE(std::string(program.package), "") << program.path;
    }
    const std::set<std::string> named = paths_named_in_tools();
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(listed, named);
}

} // namespace
