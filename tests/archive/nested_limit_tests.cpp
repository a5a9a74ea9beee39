// The bound of the nested search: it lies on how deep archives nest, not on
// how many there are. An archive that yields a new copy of itself on every
// extraction nests deeper each time and stops the search as a failure; a
// collection of any size at one level never meets the bound.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "archive/nested_archives.h"
#include "archive/run_state.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/step_texts.h"
#include "tests/support/text_count.h"

namespace {

using archive_test::ArchiveFixture;
using kro_test::count_of;

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A PKUNZIP whose extraction of LEVELn.ZIP leaves LEVEL(n+1).ZIP, up to
// LEVEL<last>.ZIP: an archive nested `last` deep below the one met first.
std::string nesting_extractor(int last) {
    return "case \"$1 $2\" in -o*LEVEL*) n=${2##*LEVEL}; n=${n%.ZIP}; n=$((n+1)); "
           "if [ $n -le " +
           std::to_string(last) + " ]; then echo inner > \"$WORK/LEVEL$n.ZIP\"; fi;; esac";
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

    // The upload's own members lie one deep; the copies one deeper each.
    const std::string shown = screen();
    EXPECT_EQ(count_of(shown, "Found SELF"), static_cast<size_t>(nested_depth_limit));
    EXPECT_TRUE(
        ends_with(shown, IN_FAIL "Too many nested archives!\r\n" IN_RESET "None found \r\n"))
        << shown;

    const std::string logged = log();
    EXPECT_EQ(count_of(logged, "Nested Archive Found!"), static_cast<size_t>(nested_depth_limit));
    EXPECT_TRUE(ends_with(logged, "<*> Too many nested archives, search stopped\r\n")) << logged;

    clean_work_dir();
}

// A shareware collection: many small archives side by side in the upload.
TEST_F(NestedLimit, CollectionOfArchivesAtOneLevelPasses) {
    constexpr int archives = 205;
    for (int i = 0; i < archives; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "PACK%03d.ZIP", i);
        make_file(work_host(name));
    }
    make_file(work_host("README.TXT"));
    fake_tool("PKUNZIP", 0,
              "if [ \"$1\" = -o ]; then b=${2##*\\\\}; echo member > \"$WORK/${b%.ZIP}.TXT\"; fi");
    fake_tool("SCAN", 0);

    EXPECT_EQ(search_nested_archives(), 0);
    EXPECT_EQ(exit_status, exit_ok);
    const std::string shown = screen();
    EXPECT_EQ(count_of(shown, "Found PACK"), static_cast<size_t>(archives));
    EXPECT_EQ(shown.find("Too many"), std::string::npos);
    EXPECT_EQ(count_of(log(), "(*) Passed Virus Scan\r\n"), static_cast<size_t>(archives));
}

// Nesting down to the bound passes; one level more fails, at that level.
struct DepthCase {
    int extra_levels; // archives below the one met first
    int result;
};

std::ostream& operator<<(std::ostream& out, const DepthCase& c) {
    return out << c.extra_levels << " below";
}

class NestedDepth : public ArchiveFixture, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(NestedDepth, BoundLiesOnTheDepth) {
    const DepthCase c = GetParam();
    // Two collections at the first level, so that breadth and depth mix.
    make_file(work_host("LEVEL1.ZIP"));
    make_file(work_host("OTHER.ZIP"));
    fake_tool("PKUNZIP", 0, nesting_extractor(1 + c.extra_levels));
    fake_tool("SCAN", 0);

    EXPECT_EQ(search_nested_archives(), c.result);
    const std::string shown = screen();
    const size_t met = static_cast<size_t>(c.extra_levels + 2);
    if (c.result == 0) {
        EXPECT_EQ(count_of(shown, "Found "), met);
        EXPECT_EQ(shown.find("Too many"), std::string::npos) << shown;
        EXPECT_EQ(exit_status, exit_ok);
    } else {
        // The archive past the bound is not opened.
        EXPECT_EQ(count_of(shown, "Found "), met - 1);
        EXPECT_NE(shown.find("Too many nested archives!"), std::string::npos) << shown;
        EXPECT_EQ(exit_status, exit_virus_scan);
        EXPECT_EQ(record().find("LEVEL" + std::to_string(1 + c.extra_levels) + ".ZIP] [C:"),
                  std::string::npos);
    }
    clean_work_dir();
}

INSTANTIATE_TEST_SUITE_P(Levels, NestedDepth,
                         ::testing::Values(DepthCase{0, 0}, DepthCase{nested_depth_limit - 1, 0},
                                           DepthCase{nested_depth_limit, 1}),
                         [](const auto& info) {
                             return std::to_string(info.param.extra_levels) + "_below";
                         });

} // namespace
