// A header walk holds every header it read: it stops past as many members
// as an upload may extract, so that an upload of countless tiny members
// cannot make it grow without end. The test and the extraction then fail.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"
#include "tools/arj/arj_headers.h"
#include "tools/common/byte_source.h"
#include "tools/extract/extract_limit.h"
#include "tools/lzh/lzh_archive.h"
#include "tools/zoo/zoo_archive.h"

namespace {

using tool_test::StoredMember;
using tool_test::ToolTest;

// Checks the member limit at two levels, with archives sized from extract_member_cap. WalkLimit
// calls the LZH and ZOO readers directly, through one Walk row per format that hides their
// different result types behind the same signature. WalkLimitTool goes through the adapter with
// ARJ and LZH uploads one member over the limit, and looks at exit codes and the reasons in the
// note. The members hold one byte each, so the archives stay small despite their count.
std::vector<StoredMember> tiny_members(size_t count) {
    std::vector<StoredMember> members;
    for (size_t i = 0; i < count; ++i) {
        members.push_back({"F" + std::to_string(i) + ".TXT", "x"});
    }
    return members;
}

struct Walk {
    std::string title;
    // Takes a member count and returns the whole archive as bytes, so the test can build one at
    // the limit and one above it from the same row.
    std::function<std::string(size_t count)> make;
    // Runs the format's walk; sets `read` and `too_many`.
    std::function<int(const std::string& bytes, size_t& read, bool& too_many)> walk;
};

std::ostream& operator<<(std::ostream& out, const Walk& c) {
    return out << c.title;
}

std::vector<Walk> walks() {
    return {
        {"lzh", [](size_t n) { return tool_test::lzh_archive(tiny_members(n), 0); },
         [](const std::string& bytes, size_t& read, bool& too_many) {
             tools::ByteSource source(bytes);
             tools::LzhArchive archive;
             const int result = tools::read_lzh_archive(source, archive);
             read = archive.members.size();
             too_many = archive.too_many;
             return result;
         }},
        {"zoo", [](size_t n) { return tool_test::zoo_archive(tiny_members(n)); },
         [](const std::string& bytes, size_t& read, bool& too_many) {
             tools::ByteSource source(bytes);
             tools::ZooArchive archive;
             const int result = tools::read_zoo_archive(source, archive);
             read = archive.entries.size();
             too_many = archive.too_many;
             return result;
         }},
    };
}

class WalkLimit : public ::testing::TestWithParam<Walk> {};

TEST_P(WalkLimit, StopsPastAsManyMembersAsAnUploadMayExtract) {
    const Walk& c = GetParam();
    size_t read = 0;
    // Starts as true so that the check for false below proves the walk's own answer was copied
    // out.
    bool too_many = true;
    EXPECT_EQ(c.walk(c.make(tools::extract_member_cap), read, too_many), 0);
    EXPECT_EQ(read, tools::extract_member_cap);
    EXPECT_FALSE(too_many);
    // Five members too many, yet only one past the limit is held: the walk stops at the first
    // excess member instead of reading on to the end and failing there.
    EXPECT_EQ(c.walk(c.make(tools::extract_member_cap + 5), read, too_many), -1);
    EXPECT_EQ(read, tools::extract_member_cap + 1);
    EXPECT_TRUE(too_many);
}

INSTANTIATE_TEST_SUITE_P(Formats, WalkLimit, ::testing::ValuesIn(walks()),
                         [](const ::testing::TestParamInfo<Walk>& info) {
                             return info.param.title;
                         });

class WalkLimitTool : public ToolTest {};

// One member block of an ARJ archive made by arj, `count` times over,
// behind its main header.
std::string arj_of_copies(size_t count) {
    // Runs arj once on a single file and repeats the resulting block, instead of having arj pack
    // thousands of files. The copies all carry the name F.TXT, which is enough here because the
    // limit counts members, not distinct names.
    kro_test::TempDir dir("kro-walk");
    kro_test::write_file(dir / "F.TXT", "x");
    tool_test::Launch launch;
    launch.cwd = dir.path();
    EXPECT_EQ(
        tool_test::run_host("/usr/bin/arj", {"a", "-m0", "-y", "T.ARJ", "F.TXT"}, launch).code, 0);
    const std::string one = kro_test::read_file(dir / "T.ARJ");
    const std::vector<tool_test::ArjBlock> blocks = tool_test::arj_blocks(one);
    // Block 0 is the main header and block 1 the only member, so everything in front of block 1 is
    // kept once and block 1 is what gets repeated.
    std::string archive = one.substr(0, blocks[1].offset);
    const std::string member = one.substr(blocks[1].offset, blocks[1].length);
    for (size_t i = 0; i < count; ++i) {
        archive += member;
    }
    // An ARJ archive ends with the header mark followed by a header size of zero. The length 4 is
    // needed: without it the string would stop at the first zero byte and hold only two.
    return archive + std::string("\x60\xea\x00\x00", 4);
}

// The test fails and the extraction keeps its note, saying why.
TEST_F(WalkLimitTool, TooManyMembersFailTheTestAndKeepTheNote) {
    put("UP/MANY.ARJ", arj_of_copies(tools::extract_member_cap + 1));
    put("UP/MANY.LZH", tool_test::lzh_archive(tiny_members(tools::extract_member_cap + 1), 1));
    EXPECT_NE(adapter("ARJ", {"T", "UP\\MANY.ARJ"}).code, 0);
    EXPECT_NE(adapter("LHA", {"t", "UP\\MANY.LZH"}).code, 0);
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"ARJ", "e", "-y", "UP\\MANY.ARJ", "WORK\\"},
          std::vector<std::string>{"LHA", "e", "UP\\MANY.LZH", "WORK\\"}}) {
        // Empties the work directory before each tool, so that the LHA run does not meet what the
        // ARJ run left there.
        kro_test::remove_tree(at("WORK"));
        kro_test::make_directory(at("WORK"));
        const std::vector<std::string> args(line.begin() + 1, line.end());
        EXPECT_NE(adapter(line[0], args).code, 0);
        std::string reasons;
        EXPECT_TRUE(uncertified(&reasons));
        // The number is spelled out here while the archives are sized from extract_member_cap, so
        // a change of the limit has to be followed in this text.
        EXPECT_NE(reasons.find("hold more than 20000 members"), std::string::npos) << reasons;
    }
}

} // namespace
