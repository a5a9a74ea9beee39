// The ARJ header walk on archives made by Debian's arj and then damaged or
// given a false front: every header's CRC decides, as it does for arj.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_harness.h"
#include "tools/arj/arj_headers.h"

namespace {

// FIRST.TXT (ending in two zero bytes) and SECOND.COM, stored.
std::string two_member_arj() {
    kro_test::TempDir dir("kro-arj");
    kro_test::write_file(dir / "FIRST.TXT", std::string("first\n\0\0", 8));
    kro_test::write_file(dir / "SECOND.COM", "second member\n");
    tool_test::Launch launch;
    launch.cwd = dir.path();
    EXPECT_EQ(tool_test::run_host("/usr/bin/arj",
                                  {"a", "-m0", "-y", "T.ARJ", "FIRST.TXT", "SECOND.COM"}, launch)
                  .code,
              0);
    return kro_test::read_file(dir / "T.ARJ");
}

std::vector<std::string> names_of(const std::vector<tools::ArjMember>& members) {
    std::vector<std::string> names;
    for (const tools::ArjMember& member : members) {
        names.push_back(member.name);
    }
    return names;
}

TEST(ArjHeaders, ReadsWhatTheHeadersSay) {
    const std::string archive = two_member_arj();
    std::vector<tools::ArjMember> members;
    ASSERT_EQ(tools::read_arj_members(archive, members), 0);
    ASSERT_EQ(names_of(members), (std::vector<std::string>{"FIRST.TXT", "SECOND.COM"}));
    EXPECT_EQ(members[0].original, 8U);
    EXPECT_EQ(members[1].original, 14U);
    EXPECT_EQ(members[1].compressed, 14U);
    EXPECT_TRUE(tools::arj_file_member(members[0]));
    EXPECT_EQ(members[0].flags & tools::arj_garbled, 0U);
}

TEST(ArjHeaders, AFalseHeaderInFrontIsSkippedByItsCrc) {
    const std::string archive = two_member_arj();
    for (size_t hidden : {0U, 1U}) {
        const std::string front = tool_test::arj_false_front(archive, hidden);
        ASSERT_FALSE(front.empty());
        std::vector<tools::ArjMember> members;
        EXPECT_EQ(tools::read_arj_members(front + archive, members), 0) << hidden;
        EXPECT_EQ(names_of(members), (std::vector<std::string>{"FIRST.TXT", "SECOND.COM"}))
            << hidden;
    }
}

TEST(ArjHeaders, ABadCrcOnAMemberHeaderIsDamage) {
    const std::string archive = two_member_arj();
    for (size_t index : {1U, 2U}) {
        std::vector<tools::ArjMember> members;
        EXPECT_EQ(tools::read_arj_members(tool_test::arj_bad_header_crc(archive, index), members),
                  -1)
            << index;
        EXPECT_EQ(members.size(), index - 1);
    }
    // With its main header's CRC wrong, no header starts the archive.
    std::vector<tools::ArjMember> members;
    EXPECT_EQ(tools::read_arj_members(tool_test::arj_bad_header_crc(archive, 0), members), -1);
    EXPECT_TRUE(members.empty());
}

TEST(ArjHeaders, CutAnywhereIsDamage) {
    const std::string archive = two_member_arj();
    for (size_t size = 0; size + 1 < archive.size(); ++size) {
        std::vector<tools::ArjMember> members;
        EXPECT_EQ(tools::read_arj_members(archive.substr(0, size), members), -1) << size;
    }
}

// arj looks for the first header this far into the file and no further:
// the walk takes what arj takes, and no header beyond.
TEST(ArjHeaders, TheFirstHeaderIsLookedForAsFarAsArjLooks) {
    const std::string archive = two_member_arj();
    kro_test::TempDir dir("kro-arj");
    for (size_t stub : {tools::arj_search_bytes - 1, tools::arj_search_bytes}) {
        const std::string upload = std::string(stub, '\0') + archive;
        kro_test::write_file(dir / "SFX.ARJ", upload);
        const bool taken = stub < tools::arj_search_bytes;
        EXPECT_EQ(tool_test::run_host("/usr/bin/arj", {"t", dir / "SFX.ARJ", "-y"}).code == 0,
                  taken)
            << stub;
        tools::ByteSource source(upload);
        tools::ArjArchive walked;
        EXPECT_EQ(tools::read_arj_archive(source, walked), taken ? 0 : -1) << stub;
        EXPECT_EQ(walked.members.size(), taken ? 2U : 0U) << stub;
        if (taken) {
            EXPECT_EQ(walked.start, stub);
        }
    }
}

// Where each member's header and data lie, and the archive's own main
// header and end marker: together every byte from the first header on.
TEST(ArjHeaders, TheWalkTellsWhereEveryByteLies) {
    const std::string stub = "MZ a stub\r\n";
    const std::string upload = stub + two_member_arj();
    tools::ByteSource source(upload);
    tools::ArjArchive walked;
    ASSERT_EQ(tools::read_arj_archive(source, walked), 0);
    EXPECT_EQ(walked.start, stub.size());
    ASSERT_EQ(walked.members.size(), 2U);
    EXPECT_EQ(walked.members[0].offset, walked.main_end);
    EXPECT_EQ(upload.substr(walked.members[0].data_offset, 8), std::string("first\n\0\0", 8));
    EXPECT_EQ(walked.members[1].offset,
              walked.members[0].data_offset + walked.members[0].compressed);
    EXPECT_EQ(walked.end_marker, walked.members[1].data_offset + walked.members[1].compressed);
    EXPECT_EQ(walked.end_marker + tools::arj_end_marker_bytes, upload.size());
}

} // namespace
