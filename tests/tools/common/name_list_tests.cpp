// Ad lists: the names the archivers are told to remove, matched as DOS
// matched them.

#include <gtest/gtest.h>

#include "tools/common/name_list.h"

namespace {

// The empty line and the line of two blanks give no name, and the DOS end-of-file byte 0x1a is cut
// from "last", which has no line end either.
TEST(NameList, ReadsCrLfAndLfAndMatchesWithoutCase) {
    std::vector<std::string> names =
        tools::split_name_list("ad1.txt\r\nREADME.TXT\n\r\n  \nlast\x1a");
    ASSERT_EQ(names.size(), 3U);
    EXPECT_EQ(names[0], "ad1.txt");
    EXPECT_EQ(names[1], "README.TXT");
    EXPECT_EQ(names[2], "last");
    EXPECT_TRUE(tools::member_named(names, "AD1.TXT"));
    // A listed name without a directory is compared with the member's last part, after either kind
    // of slash.
    EXPECT_TRUE(tools::member_named(names, "sub/ReadMe.txt"));
    EXPECT_TRUE(tools::member_named(names, "sub\\readme.TXT"));
    EXPECT_FALSE(tools::member_named(names, "readme.txt.bak"));
}

TEST(NameList, DosWildcardsAndDirectories) {
    EXPECT_TRUE(tools::wildcard_match("*.ad", "BBS.AD"));
    EXPECT_TRUE(tools::wildcard_match("B?S.*", "bbs.txt"));
    EXPECT_FALSE(tools::wildcard_match("B?S.*", "bbbs.txt"));
    // Once the listed name has a directory, the member must have it too; backslash and slash count
    // as equal.
    std::vector<std::string> with_dir = {"ads\\bbs.txt"};
    EXPECT_TRUE(tools::member_named(with_dir, "ADS/BBS.TXT"));
    EXPECT_FALSE(tools::member_named(with_dir, "BBS.TXT"));
}

} // namespace
