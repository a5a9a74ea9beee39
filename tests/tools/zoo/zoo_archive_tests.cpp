// ZOO archives recognised, and the members lsar reports of them.

#include <gtest/gtest.h>

#include "tests/tools/archive_writers.h"
#include "tools/common/byte_source.h"
#include "tools/zoo/lsar_listing.h"
#include "tools/zoo/zoo_archive.h"

namespace {

TEST(Zoo, SignatureDecides) {
    std::string archive = tool_test::zoo_archive({{"A.TXT", "x"}});
    EXPECT_TRUE(tools::is_zoo(archive));
    std::string wrong = archive;
    wrong[21] = 0;
    EXPECT_FALSE(tools::is_zoo(wrong));
    EXPECT_FALSE(tools::is_zoo("ZOO 2.10 Archive.\x1a"));
}

TEST(Zoo, TheWalkTellsWhereEachEntryAndItsDataLie) {
    tool_test::StoredMember gone{"B.TXT", "second"};
    gone.deleted = true;
    const std::string archive = tool_test::zoo_archive({{"A.TXT", "first"}, gone});
    tools::ByteSource source(archive);
    tools::ZooArchive walked;
    ASSERT_EQ(tools::read_zoo_archive(source, walked), 0);
    EXPECT_EQ(walked.header_length, 34U);
    ASSERT_EQ(walked.entries.size(), 2U);
    EXPECT_EQ(walked.entries[0].offset, 34U);
    EXPECT_EQ(archive.substr(walked.entries[0].data_offset, walked.entries[0].compressed), "first");
    EXPECT_EQ(walked.entries[1].offset,
              walked.entries[0].data_offset + walked.entries[0].compressed);
    EXPECT_TRUE(walked.entries[1].deleted);
    EXPECT_EQ(walked.closing, walked.entries[1].data_offset + walked.entries[1].compressed);
    EXPECT_EQ(walked.closing + tools::zoo_closing_entry_bytes, archive.size());
    // An entry whose data lies past the end of the file is damage.
    std::string outside = archive;
    outside[34 + 27] = '\x7f'; // the first entry's compressed size, high byte
    tools::ByteSource damaged(outside);
    EXPECT_EQ(tools::read_zoo_archive(damaged, walked), -1);
}

TEST(LsarJson, ReadsIndexesNamesAndKinds) {
    const char* json = R"({"lsarFormatVersion": 2, "lsarContents": [
      {"XADIndex": 0, "XADFileName": "..\\..\\x", "XADFileSize": 3},
      {"XADIndex": 1, "XADFileName": "dir", "XADIsDirectory": 1, "Nested": {"a": [1, 2]}},
      {"XADIndex": 2, "XADFileName": "caf\u00e9", "XADIsLink": true}
    ], "lsarFormatName": "Zoo"})";
    std::vector<tools::LsarEntry> entries;
    ASSERT_EQ(tools::parse_lsar_json(json, entries), 0);
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].name, "..\\..\\x");
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_TRUE(entries[1].directory);
    EXPECT_EQ(entries[2].name, "caf\xc3\xa9");
    EXPECT_TRUE(entries[2].link);
    EXPECT_EQ(tools::parse_lsar_json("not json", entries), -1);
}

} // namespace
