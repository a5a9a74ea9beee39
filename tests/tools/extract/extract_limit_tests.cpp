// What one extraction may write: past KROSCAN_EXTRACT_LIMIT_MB megabytes
// or the member cap the extraction fails and leaves only the archive
// itself for the scanner; within it every member comes out.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"
#include "tools/extract/extract_limit.h"

namespace {

using kro_test::zip_archive;
using kro_test::ZipMember;
using tool_test::StoredMember;
using tool_test::ToolTest;

const std::string zeros(4U << 20, '\0'); // packs into a few kilobytes
const std::string small = "small\n";

// A stored member whose headers claim `declared` bytes.
ZipMember lying(const std::string& name, const std::string& data, long declared) {
    ZipMember member;
    member.name = name;
    member.data = data;
    member.declared_size = declared;
    return member;
}

class ExtractLimit : public ToolTest {
  public:
    // For the cases' archive makers.
    using ToolTest::at;
    using ToolTest::host;
    using ToolTest::put;

  protected:
    // Runs the extraction row of `tool` on UP\`name` (or on WORK\`name`,
    // where a nested archive lies) with the given limit in megabytes.
    int extract(const std::string& tool, const std::string& name, const std::string& limit_mb,
                bool nested = false) {
        const std::string archive = (nested ? "WORK\\" : "UP\\") + name;
        const std::string option = tool == "ARJ"       ? "e"
                                   : tool == "PKUNZIP" ? "-o"
                                   : tool == "ZOO"     ? "-e"
                                                       : "e";
        std::vector<std::string> args = {option, archive, "WORK\\"};
        if (tool == "ARJ") {
            args.insert(args.begin() + 1, "-y");
        }
        return adapter(tool, args, "", {"KROSCAN_EXTRACT_LIMIT_MB=" + limit_mb}).code;
    }
    // Nothing but the archive's own copy in WORK, and nothing left behind.
    void expect_only_the_archive(const std::string& name, const std::string& bytes) {
        auto files = work_files();
        ASSERT_EQ(files.size(), 1U);
        EXPECT_EQ(files[0].first, name);
        EXPECT_TRUE(files[0].second == bytes) << "the archive's copy differs";
        for (const std::string& path : tree()) {
            EXPECT_EQ(path.find(".kro-stage"), std::string::npos) << path;
        }
        EXPECT_EQ(kro_test::read_file(at("CANARY.TXT")), "canary\n");
    }
};

struct BombCase {
    std::string title;
    std::string tool;
    std::string name;                              // the upload in UP
    std::function<void(ExtractLimit&)> make;       // writes UP/name
    std::vector<std::string> members_within_limit; // what comes out at 8 MB
};

std::ostream& operator<<(std::ostream& out, const BombCase& c) {
    return out << c.title;
}

class ExtractLimitFamilies : public ExtractLimit, public ::testing::WithParamInterface<BombCase> {};

// Four megabytes of zeros, then a small member: at a limit of one megabyte
// the extraction fails and only the archive is there.
TEST_P(ExtractLimitFamilies, PastTheLimitOnlyTheArchiveIsLeft) {
    const BombCase& c = GetParam();
    c.make(*this);
    const std::string bytes = kro_test::read_file(at("UP/" + c.name));
    EXPECT_NE(extract(c.tool, c.name, "1"), 0);
    expect_only_the_archive(c.name, bytes);
}

TEST_P(ExtractLimitFamilies, WithinTheLimitEveryMemberComesOut) {
    const BombCase& c = GetParam();
    c.make(*this);
    EXPECT_EQ(extract(c.tool, c.name, "8"), 0);
    std::vector<std::string> names;
    for (const auto& file : work_files()) {
        std::string upper = file.first;
        for (char& ch : upper) {
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        }
        names.push_back(upper);
        EXPECT_TRUE(file.second == (upper == "ZEROS.DAT" ? zeros : small)) << file.first;
    }
    EXPECT_EQ(names, c.members_within_limit);
}

INSTANTIATE_TEST_SUITE_P(
    Archivers, ExtractLimitFamilies,
    ::testing::Values(
        BombCase{"Zip",
                 "PKUNZIP",
                 "BOMB.ZIP",
                 [](ExtractLimit& t) {
                     t.put("UP/src/ZEROS.DAT", zeros);
                     t.put("UP/src/SMALL.TXT", small);
                     ASSERT_EQ(t.host("/usr/bin/zip",
                                      {"-q", "-9", "../BOMB.ZIP", "ZEROS.DAT", "SMALL.TXT"},
                                      "UP/src")
                                   .code,
                               0);
                     kro_test::remove_tree(t.at("UP/src"));
                 },
                 {"SMALL.TXT", "ZEROS.DAT"}},
        BombCase{"Arj",
                 "ARJ",
                 "BOMB.ARJ",
                 [](ExtractLimit& t) {
                     t.put("UP/src/ZEROS.DAT", zeros);
                     t.put("UP/src/SMALL.TXT", small);
                     ASSERT_EQ(t.host("/usr/bin/arj",
                                      {"a", "-y", "../BOMB.ARJ", "ZEROS.DAT", "SMALL.TXT"},
                                      "UP/src")
                                   .code,
                               0);
                     kro_test::remove_tree(t.at("UP/src"));
                 },
                 {"SMALL.TXT", "ZEROS.DAT"}},
        BombCase{"Lzh",
                 "LHA",
                 "BOMB.LZH",
                 [](ExtractLimit& t) {
                     t.put("UP/BOMB.LZH",
                           tool_test::lzh_archive({{"ZEROS.DAT", zeros}, {"SMALL.TXT", small}}, 2));
                 },
                 {"SMALL.TXT", "ZEROS.DAT"}},
        BombCase{"Zoo",
                 "ZOO",
                 "BOMB.ZOO",
                 [](ExtractLimit& t) {
                     t.put("UP/BOMB.ZOO",
                           tool_test::zoo_archive({{"ZEROS.DAT", zeros}, {"SMALL.TXT", small}}));
                 },
                 {"SMALL.TXT", "ZEROS.DAT"}}),
    [](const ::testing::TestParamInfo<BombCase>& info) { return info.param.title; });

// Headers that claim a few bytes for four megabytes: the declared sizes
// pass, the size cap of the extraction stops unzip all the same.
TEST_F(ExtractLimit, SizesThatLieAreStoppedWhileWriting) {
    const std::string bytes =
        zip_archive({lying("SMALL.TXT", small, 6), lying("ZEROS.DAT", zeros, 100)});
    put("UP/LIE.ZIP", bytes);
    EXPECT_NE(extract("PKUNZIP", "LIE.ZIP", "1"), 0);
    expect_only_the_archive("LIE.ZIP", bytes);
}

// Many members that claim a byte each, every one below the size cap of a
// single file, and together past the limit.
TEST_F(ExtractLimit, ManySmallLiesTogetherPastTheLimitAreStopped) {
    std::vector<ZipMember> entries;
    for (int i = 0; i < 8; ++i) {
        entries.push_back(
            lying("PART" + std::to_string(i) + ".DAT", std::string(900U << 10, 'x'), 1));
    }
    const std::string bytes = zip_archive(entries);
    entries.clear();
    put("UP/LIES.ZIP", bytes);
    EXPECT_NE(extract("PKUNZIP", "LIES.ZIP", "2"), 0);
    expect_only_the_archive("LIES.ZIP", bytes);
}

// More members than the cap: refused before a single one is written.
TEST_F(ExtractLimit, MoreMembersThanTheCapAreRefused) {
    std::vector<ZipMember> entries;
    for (unsigned long i = 0; i <= tools::extract_member_cap; ++i) {
        entries.push_back(lying("F" + std::to_string(i) + ".TXT", "", 0));
    }
    const std::string bytes = zip_archive(entries);
    entries.clear();
    put("UP/MANY.ZIP", bytes);
    EXPECT_NE(extract("PKUNZIP", "MANY.ZIP", "1024"), 0);
    expect_only_the_archive("MANY.ZIP", bytes);
}

// A nested archive is extracted into the directory it lies in: a failure
// leaves it there for the scanner, and no copy of it joins it (a copy
// would be met, extracted and copied again).
TEST_F(ExtractLimit, ANestedArchivePastTheLimitGetsNoCopyBesideIt) {
    put("UP/src/ZEROS.DAT", zeros);
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-9", "../../WORK/INNER.ZIP", "ZEROS.DAT"}, "UP/src").code, 0);
    const std::string bytes = kro_test::read_file(at("WORK/INNER.ZIP"));
    EXPECT_NE(extract("PKUNZIP", "INNER.ZIP", "1", true), 0);
    expect_only_the_archive("INNER.ZIP", bytes);
}

TEST(ExtractBudget, TakesWhatFitsAndTellsWhatDoesNot) {
    tools::ExtractBudget budget;
    budget.bytes_left = 10;
    budget.members_left = 2;
    EXPECT_EQ(tools::file_cap(budget), 11U);
    EXPECT_TRUE(tools::budget_take(budget, 10, 1));
    EXPECT_FALSE(budget.exceeded);
    EXPECT_TRUE(tools::budget_allows(budget, 0, 1));
    EXPECT_FALSE(tools::budget_take(budget, 1, 1));
    EXPECT_TRUE(budget.exceeded);
    EXPECT_FALSE(tools::budget_allows(budget, 0, 0)); // once past it, nothing more
}

} // namespace
