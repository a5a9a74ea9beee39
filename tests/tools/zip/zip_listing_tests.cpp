// The brief verbose listing written from what unzip reports.

#include <gtest/gtest.h>

#include "tools/zip/zip_listing.h"

namespace {

TEST(ZipListing, FramesTheEntriesWithTheLinesTheSystemLooksFor) {
    std::string zipinfo =
        "Archive:  x.zip\n"
        "Zip file size: 333 bytes, number of entries: 2\n"
        "-rw-r--r--  3.0 unx     1000 tx      400 defN 20261222.011525 BBS.AD\n"
        "-rw-r--r--  3.0 unx        6 tx        6 stor 19950102.030405 a b/C.TXT\n"
        "2 files, 1006 bytes uncompressed, 406 bytes compressed:  59.6%\n";
    // Of the five lines, the two heading lines and the closing sum are no members, so two remain.
    // The second name has a space and must come through uncut.
    std::vector<tools::ZipMember> members = tools::parse_zipinfo(zipinfo);
    ASSERT_EQ(members.size(), 2U);
    EXPECT_EQ(members[1].name, "a b/C.TXT");
    std::string listing = tools::brief_listing(members);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find("\r\n", start);
        lines.push_back(listing.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[0].substr(0, 51), " Length  Method   Size  Ratio   Date    Time   Name");
    // 400 of 1000 bytes remain, so 60% was saved; 6 of 6 saves 0%. The stamp 20261222.011525
    // becomes 12-22-26 and 01:15, dropping the century and the seconds.
    EXPECT_EQ(lines[2], "   1000  DeflatN   400    60%  12-22-26  01:15 BBS.AD");
    EXPECT_EQ(lines[3], "      6  Stored      6     0%  01-02-95  03:04 a b/C.TXT");
    // Names must start in the column where the heading has its Name.
    EXPECT_EQ(lines[2].find("BBS.AD"), lines[0].find("Name"));
    EXPECT_EQ(lines[4].substr(0, 40), " ------          ------  ---            ");
}

} // namespace
