// An archive that yields a new copy of itself on every extraction: the
// nested search stops at its limit, with the upload failed.

#include <gtest/gtest.h>

#include <string>

#include "archive/nested_archives.h"
#include "driver/driver_state.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/step_texts.h"

namespace {

using archive_test::ArchiveFixture;

size_t count(const std::string& text, const std::string& piece) {
    size_t found = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++found;
    }
    return found;
}

class NestedLimit : public ArchiveFixture {};

TEST_F(NestedLimit, SelfCopyingArchiveStopsTheSearchAsAFailure) {
    make_file(work_host("SELF0.ZIP"));
    // Each extraction leaves the next copy: SELF1.ZIP, SELF2.ZIP, ...
    fake_tool("PKUNZIP", 0,
              "if [ \"$1\" = -o ]; then n=$(cat \"$WORK/../count\" 2>/dev/null || echo 0); "
              "n=$((n+1)); echo $n > \"$WORK/../count\"; echo copy > \"$WORK/SELF$n.ZIP\"; fi");
    fake_tool("SCAN", 0);

    EXPECT_EQ(search_nested_archives(), 1);
    EXPECT_EQ(exit_status, exit_virus_scan);

    const std::string shown = screen();
    EXPECT_EQ(count(shown, "Found SELF"), 200u);
    const std::string ending = IN_FAIL "Too many nested archives!\r\n" IN_RESET "None found \r\n";
    ASSERT_GE(shown.size(), ending.size());
    EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending);

    const std::string logged = log();
    EXPECT_EQ(count(logged, "Nested Archive Found!"), 200u);
    const std::string last = "<*> Too many nested archives, search stopped\r\n";
    ASSERT_GE(logged.size(), last.size());
    EXPECT_EQ(logged.substr(logged.size() - last.size()), last);

    clean_work_dir();
}

} // namespace
