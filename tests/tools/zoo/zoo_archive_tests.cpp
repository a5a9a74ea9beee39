// ZOO archives recognised, and the members lsar reports of them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/tools/archive_writers.h"
#include "tools/common/byte_source.h"
#include "tools/extract/extract_limit.h"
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

// One member as lsar writes it, with the name's bytes again and the other
// members the adapter does not read.
std::string lsar_member(int index, const std::string& name_json) {
    return "    {\n      \"ZooMethod\": 0,\n      \"XADIndex\": " + std::to_string(index) +
           ",\n      \"XADLastModificationDate\": \"2026-01-02 12:00:00 +0000\",\n"
           "      \"XADFileName\": " +
           name_json +
           ",\n      \"XADFileSize\": 1,\n"
           "      \"ZooShortnameData\": \"\\u0046\\u0030\",\n      \"ZooIsDeleted\": 0\n    }";
}

std::string lsar_listing(const std::vector<std::string>& members) {
    std::string json = "{\n  \"lsarFormatVersion\": 2,\n  \"lsarContents\": [\n";
    for (size_t i = 0; i < members.size(); ++i) {
        json += (i > 0 ? ",\n" : "") + members[i];
    }
    return json + "\n  ],\n  \"lsarEncoding\": \"US-ASCII\",\n  \"lsarFormatName\": \"Zoo\",\n"
                  "  \"lsarProperties\": {\n    \"XADArchiveName\": \"a.zoo\",\n"
                  "    \"XADVolumes\": [\n      \"a.zoo\"\n    ]\n  }\n}\n";
}

TEST(LsarJson, ReadsNamesAndSizesAsLsarWritesThem) {
    const std::string json =
        lsar_listing({lsar_member(0, R"("a\u0001b\\c\"d\ud83d\ude00\u00e9")"),
                      lsar_member(1, "\"%ff\x7f\xe3\x83\x86\""),
                      "{\"XADIndex\": 2, \"XADFileName\": \"big\", \"XADFileSize\": 4294967296}",
                      "{\"XADIndex\": 3, \"XADFileName\": \"odd\", \"XADFileSize\": \"12\"}"});
    std::vector<tools::LsarEntry> entries;
    ASSERT_EQ(tools::parse_lsar_json(json, entries), 0);
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0].name, "a\x01"
                               "b\\c\"d\xf0\x9f\x98\x80\xc3\xa9");
    EXPECT_EQ(entries[0].size, 1U);
    EXPECT_TRUE(entries[0].has_size);
    EXPECT_EQ(entries[1].index, 1);
    EXPECT_EQ(entries[1].name, "%ff\x7f\xe3\x83\x86");
    EXPECT_EQ(entries[2].size, 4294967296ULL);
    EXPECT_TRUE(entries[2].has_size);
    // A size that is no number is none.
    EXPECT_FALSE(entries[3].has_size);
}

// A listing that lsar did not finish, or that is not its listing, is no
// list of members: never an archive without any.
TEST(LsarJson, AListingCutAnywhereIsRefused) {
    const std::string json =
        lsar_listing({lsar_member(0, "\"A.TXT\""), lsar_member(1, "\"B.TXT\"")});
    std::vector<tools::LsarEntry> entries;
    ASSERT_EQ(tools::parse_lsar_json(json, entries), 0);
    const size_t end = json.rfind('}');
    for (size_t length = 0; length <= end; ++length) {
        EXPECT_EQ(tools::parse_lsar_json(json.substr(0, length), entries), -1)
            << "cut at " << length;
        EXPECT_TRUE(entries.empty());
    }
}

struct NotAListing {
    const char* label;
    std::string json;
};

std::ostream& operator<<(std::ostream& out, const NotAListing& c) {
    return out << c.label;
}

class LsarJsonRefuses : public ::testing::TestWithParam<NotAListing> {};

TEST_P(LsarJsonRefuses, WithNoMembers) {
    std::vector<tools::LsarEntry> entries;
    EXPECT_EQ(tools::parse_lsar_json(GetParam().json, entries), -1);
    EXPECT_TRUE(entries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LsarJsonRefuses,
    ::testing::Values(
        // What lsar writes of a file it cannot read at all.
        NotAListing{"no_list_of_members",
                    "{\n  \"lsarFormatVersion\": 2,\n  \"lsarError\": 0\n}\n"},
        NotAListing{"not_an_object", "[" + lsar_member(0, "\"A\"") + "]"},
        NotAListing{"list_not_a_list", R"({"lsarContents": {"XADIndex": 0}})"},
        NotAListing{"member_not_an_object",
                    R"({"lsarContents": [{"XADIndex": 0, "XADFileName": "A"}, "B"]})"},
        NotAListing{"more_after_the_listing", lsar_listing({lsar_member(0, "\"A\"")}) + "x"},
        NotAListing{"half_a_surrogate_in_a_name", lsar_listing({lsar_member(0, R"("\ud83d")")})},
        NotAListing{"bad_escape_in_a_member_not_read",
                    R"({"lsarContents": [{"XADIndex": 0, "ZooLongNameData": "\x"}]})"},
        NotAListing{"member_cut_in_a_name", R"({"lsarContents": [{"XADFileName": "A)"}),
    [](const ::testing::TestParamInfo<NotAListing>& info) { return info.param.label; });

// lsar may list as many members as an upload may extract and one more (the
// archive's own chain was held to the cap before lsar ran); past that the
// listing is refused rather than read in part.
TEST(LsarJson, ListsNoMoreMembersThanAnUploadMayExtractAndOne) {
    std::vector<std::string> members;
    for (size_t i = 0; i <= tools::extract_member_cap; ++i) {
        members.push_back(lsar_member(static_cast<int>(i), "\"F" + std::to_string(i) + "\""));
    }
    std::vector<tools::LsarEntry> entries;
    ASSERT_EQ(tools::parse_lsar_json(lsar_listing(members), entries), 0);
    EXPECT_EQ(entries.size(), tools::extract_member_cap + 1);
    EXPECT_EQ(entries.back().name, "F" + std::to_string(tools::extract_member_cap));
    members.push_back(lsar_member(static_cast<int>(members.size()), "\"past\""));
    EXPECT_EQ(tools::parse_lsar_json(lsar_listing(members), entries), -1);
    EXPECT_TRUE(entries.empty());
}

// Nor does the tree hold more than such a listing's members keep, however
// few members hold it.
TEST(LsarJson, KeepsNoMoreValuesThanTheLargestListingHolds) {
    std::string name = "[0";
    for (size_t i = 1; i < 8 * (tools::extract_member_cap + 1); ++i) {
        name += ",0";
    }
    name += "]";
    std::vector<tools::LsarEntry> entries;
    EXPECT_EQ(tools::parse_lsar_json(lsar_listing({lsar_member(0, name)}), entries), -1);
    // The same values in a member the adapter does not read cost nothing.
    EXPECT_EQ(
        tools::parse_lsar_json(
            lsar_listing({"{\"XADIndex\": 0, \"XADFileName\": \"A\", \"ZooData\": " + name + "}"}),
            entries),
        0);
    EXPECT_EQ(entries.size(), 1U);
}

// Nor is a listing of the most an adapter holds of lsar's text, or more,
// read at all: lsar was stopped there, so what the text holds is cut.
struct SizedListing {
    const char* label;
    size_t bytes;
    bool read;
};

std::ostream& operator<<(std::ostream& out, const SizedListing& c) {
    return out << c.label;
}

class LsarJsonSize : public ::testing::TestWithParam<SizedListing> {};

TEST_P(LsarJsonSize, IsReadOnlyUnderTheCap) {
    std::string json = lsar_listing({lsar_member(0, "\"A.TXT\"")});
    json.resize(GetParam().bytes, ' ');
    std::vector<tools::LsarEntry> entries;
    EXPECT_EQ(tools::parse_lsar_json(json, entries), GetParam().read ? 0 : -1);
    EXPECT_EQ(entries.size(), GetParam().read ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LsarJsonSize,
    ::testing::Values(SizedListing{"one_byte_under_the_cap", tools::lsar_listing_cap - 1, true},
                      SizedListing{"at_the_cap", tools::lsar_listing_cap, false},
                      SizedListing{"past_the_cap", tools::lsar_listing_cap + 4096, false}),
    [](const ::testing::TestParamInfo<SizedListing>& info) { return info.param.label; });

} // namespace
