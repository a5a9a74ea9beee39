// Every byte of a ZIP upload is accounted for: by a member the central
// directory lists (which comes out and is scanned) or by the archive's own
// structures. An archive in the bytes left over is one a caller's tool may
// open and the scan never saw: the test fails, the extraction stays
// uncertified, and the board's comment is never stamped on it. Other bytes
// left over (a self-extractor's stub) come out as a file of their own, so
// that the scan judges what runs when the caller starts the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/archive_bytes.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/embedded_archives.h"
#include "tests/tools/tool_fixture.h"

namespace {

using kro_test::zip_archive;
using kro_test::ZipDescriptor;
using kro_test::ZipMember;
using kro_test::ZipShape;

const std::vector<std::string> scan_words = {"/NOMEM", "/NOPAUSE", "/NOBREAK", "WORK\\*.*"};

std::string virus_zip() {
    return zip_archive({{"GAME.EXE", tool_test::eicar()}});
}

std::string clean_zip() {
    return zip_archive({{"README.TXT", "nothing to see here\r\n"}});
}

// A local record the central directory does not list.
ZipMember unlisted(const std::string& name, const std::string& data) {
    ZipMember member{name, data};
    member.listed = false;
    return member;
}

// The local record of the test virus alone, with no directory behind it.
std::string lone_virus_record() {
    const std::string zip = zip_archive({unlisted("V.COM", tool_test::eicar())});
    return zip.substr(0, zip.size() - 22);
}

// The test virus in an LZH archive, which lhasa finds wherever it begins
// in the first 64 KiB of a file.
std::string virus_lzh() {
    return tool_test::lzh_archive({{"GAME.EXE", tool_test::eicar()}}, 1);
}

// README.TXT with `bytes` in one of the fields the archive calls its own.
std::string in_the_archive_comment(const std::string& bytes) {
    kro_test::ZipShape shape;
    shape.comment = bytes;
    return zip_archive({{"README.TXT", "nothing to see here\r\n"}}, shape);
}
std::string in_a_member_comment(const std::string& bytes) {
    ZipMember readme{"README.TXT", "nothing to see here\r\n"};
    readme.comment = bytes;
    return zip_archive({readme});
}
std::string in_a_local_extra_field(const std::string& bytes) {
    ZipMember readme{"README.TXT", "nothing to see here\r\n"};
    readme.extra = "kr";
    kro_test::put16(readme.extra, static_cast<unsigned>(bytes.size()));
    readme.extra += bytes;
    return zip_archive({readme});
}

// A stub as a self-extractor's: 2,287 bytes of a DOS program with no
// archive header in it.
std::string dos_stub() {
    return tool_test::dos_stub(2287);
}

// ---- an archive among the bytes no listed member holds ----

struct HiddenCase {
    std::string label;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const HiddenCase& c) {
    return out << c.label;
}

class ArchiveOutsideTheMembers : public tool_test::ToolTest,
                                 public ::testing::WithParamInterface<HiddenCase> {
  protected:
    void SetUp() override { put("UP/GAME.ZIP", GetParam().bytes); }
};

TEST_P(ArchiveOutsideTheMembers, FailsTheTest) {
    const tool_test::Ran tested = adapter("PKUNZIP", {"-t", "UP\\GAME.ZIP"});
    EXPECT_NE(tested.code, 0);
    EXPECT_NE(tested.err.find("lies outside the archive's members"), std::string::npos)
        << tested.err;
}

TEST_P(ArchiveOutsideTheMembers, LeavesTheExtractionUncertified) {
    EXPECT_NE(adapter("PKUNZIP", {"-o", "UP\\GAME.ZIP", "WORK\\"}).code, 0);
    std::string reasons;
    ASSERT_TRUE(uncertified(&reasons));
    EXPECT_NE(reasons.find("lies outside the archive's members"), std::string::npos) << reasons;
    const int scanned = adapter("SCAN", scan_words).code;
    EXPECT_TRUE(scanned == 1 || scanned == 3) << scanned;
}

TEST_P(ArchiveOutsideTheMembers, IsNeitherListedStampedNorCleared) {
    put("KRO-SCAN.CMT", "Checked by our board\r\n");
    put("KRO-SCAN.ADS", "README.TXT\r\nA.TXT\r\n");
    EXPECT_NE(adapter("PKZIP", {"-vb", "UP\\GAME.ZIP", "@KRO-SCAN.ADS"}).code, 0);
    EXPECT_NE(adapter("PKZIP", {"-kz", "UP\\GAME.ZIP"}, "KRO-SCAN.CMT").code, 0);
    EXPECT_NE(adapter("PKZIP", {"-kd", "UP\\GAME.ZIP", "@KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.ZIP")), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, ArchiveOutsideTheMembers,
    ::testing::Values(
        HiddenCase{"local_record_in_front",
                   zip_archive({unlisted("V.COM", tool_test::eicar()),
                                {"README.TXT", "nothing to see here\r\n"}})},
        HiddenCase{"local_record_between", zip_archive({{"A.TXT", "first\r\n"},
                                                        unlisted("V.COM", tool_test::eicar()),
                                                        {"README.TXT", "second\r\n"}})},
        HiddenCase{"local_record_after",
                   zip_archive({{"A.TXT", "first\r\n"}, unlisted("V.COM", tool_test::eicar())})},
        HiddenCase{"local_record_behind_the_end",
                   zip_archive({{"README.TXT", "nothing to see here\r\n"}},
                               kro_test::zip_trailing_shape(lone_virus_record()))},
        HiddenCase{"clean_zip_appended_to_an_infected_one", virus_zip() + clean_zip()},
        HiddenCase{"infected_zip_appended_to_a_clean_one", clean_zip() + virus_zip()},
        HiddenCase{"infected_zip_as_the_stub_of_a_self_extractor",
                   zip_archive({{"README.TXT", "nothing to see here\r\n"}},
                               kro_test::zip_stub_shape(dos_stub() + virus_zip(), true))},
        HiddenCase{"lzh_behind_the_stub",
                   zip_archive({{"README.TXT", "nothing to see here\r\n"}},
                               kro_test::zip_stub_shape(
                                   dos_stub() + tool_test::lzh_archive(
                                                    {{"GAME.EXE", tool_test::eicar()}}, 1),
                                   false))},
        HiddenCase{"lzh_in_the_archive_comment", in_the_archive_comment(virus_lzh())},
        HiddenCase{"lzh_in_a_member_comment", in_a_member_comment(virus_lzh())},
        HiddenCase{"lzh_in_a_local_extra_field", in_a_local_extra_field(virus_lzh())},
        HiddenCase{"zip_local_record_in_a_member_comment",
                   in_a_member_comment(lone_virus_record())},
        HiddenCase{"zoo_in_front",
                   tool_test::zoo_archive({{"GAME.EXE", tool_test::eicar()}}) + clean_zip()},
        HiddenCase{"arc_behind_the_end",
                   zip_archive({{"README.TXT", "nothing to see here\r\n"}},
                               kro_test::zip_trailing_shape(
                                   tool_test::arc_archive({{"GAME.EXE", tool_test::eicar()}})))}),
    [](const auto& info) { return info.param.label; });

// ---- other bytes outside the members come out for the scan ----

struct OutsideCase {
    std::string label;
    std::string bytes;
    std::string outside; // what the file of the uncovered bytes holds
    int scan;            // SCAN's answer for the work directory
    // unzip's warning for bytes in front that the offsets do not count,
    // which PKUNZIP hands on
    int extracted = 0;
};

std::ostream& operator<<(std::ostream& out, const OutsideCase& c) {
    return out << c.label;
}

class BytesOutsideTheMembers : public tool_test::ToolTest,
                               public ::testing::WithParamInterface<OutsideCase> {
  protected:
    void SetUp() override { put("UP/GAME.EXE", GetParam().bytes); }
};

TEST_P(BytesOutsideTheMembers, PassTheTest) {
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "UP\\GAME.EXE"}).code, 0);
}

TEST_P(BytesOutsideTheMembers, ComeOutAsAFileOfTheirOwnForTheScan) {
    const OutsideCase& c = GetParam();
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "UP\\GAME.EXE", "WORK\\"}).code, c.extracted);
    std::string reasons;
    EXPECT_FALSE(uncertified(&reasons)) << reasons;
    EXPECT_EQ(work_files(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"GAME.STB", c.outside}, {"README.TXT", "nothing to see here\r\n"}}));
    EXPECT_EQ(adapter("SCAN", scan_words).code, c.scan);
}

const ZipMember readme{"README.TXT", "nothing to see here\r\n"};

INSTANTIATE_TEST_SUITE_P(
    Uploads, BytesOutsideTheMembers,
    ::testing::Values(
        OutsideCase{"clean_stub_offsets_from_the_archive",
                    zip_archive({readme}, kro_test::zip_stub_shape(dos_stub(), false)), dos_stub(),
                    0, 1},
        OutsideCase{"clean_stub_offsets_from_the_file",
                    zip_archive({readme}, kro_test::zip_stub_shape(dos_stub(), true)), dos_stub(),
                    0},
        OutsideCase{"virus_stub_offsets_from_the_archive",
                    zip_archive({readme}, kro_test::zip_stub_shape(tool_test::eicar(), false)),
                    tool_test::eicar(), 1, 1},
        OutsideCase{"virus_stub_offsets_from_the_file",
                    zip_archive({readme}, kro_test::zip_stub_shape(tool_test::eicar(), true)),
                    tool_test::eicar(), 1},
        OutsideCase{"virus_behind_the_end",
                    zip_archive({readme}, kro_test::zip_trailing_shape(tool_test::eicar())),
                    tool_test::eicar(), 1},
        OutsideCase{"stub_and_text_behind_the_end_in_order",
                    zip_archive({readme}, {.stub = dos_stub(),
                                           .offsets_count_stub = false,
                                           .zip64_end = true,
                                           .comment = "a comment\r\n",
                                           .trailing = "\r\nread me too\r\n"}),
                    dos_stub() + "\r\nread me too\r\n", 0, 1}),
    [](const auto& info) { return info.param.label; });

// ---- archives whose every byte a structure accounts for ----

struct WholeCase {
    std::string label;
    std::vector<ZipMember> members;
    ZipShape shape;
};

std::ostream& operator<<(std::ostream& out, const WholeCase& c) {
    return out << c.label;
}

class EveryByteAccountedFor : public tool_test::ToolTest,
                              public ::testing::WithParamInterface<WholeCase> {};

TEST_P(EveryByteAccountedFor, LeavesNothingButTheMembers) {
    const WholeCase& c = GetParam();
    put("UP/GAME.ZIP", zip_archive(c.members, c.shape));
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "UP\\GAME.ZIP"}).code, 0);
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "UP\\GAME.ZIP", "WORK\\"}).code, c.members.empty() ? 1 : 0);
    std::string reasons;
    EXPECT_FALSE(uncertified(&reasons)) << reasons;
    std::vector<std::pair<std::string, std::string>> expected;
    for (const ZipMember& member : c.members) {
        expected.emplace_back(member.name, member.data);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(work_files(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, EveryByteAccountedFor,
    ::testing::Values(WholeCase{"plain", {{"A.TXT", "first\r\n"}, {"B.TXT", "second\r\n"}}, {}},
                      WholeCase{"no_member", {}, {}},
                      WholeCase{"descriptors_with_and_without_signature",
                                {kro_test::with_descriptor({"A.TXT", "first\r\n"},
                                                           kro_test::ZipDescriptor::signed_),
                                 kro_test::with_descriptor({"B.TXT", "second\r\n"},
                                                           kro_test::ZipDescriptor::unsigned_)},
                                {}},
                      WholeCase{"zip64_end_records_and_a_comment",
                                {{"A.TXT", "first\r\n"}},
                                {.stub = "",
                                 .offsets_count_stub = false,
                                 .zip64_end = true,
                                 .comment = "Checked by our board\r\n",
                                 .trailing = ""}},
                      WholeCase{"archives_stored_as_members",
                                {{"ONE.ZIP", "PK\x03\x04 and PK\x05\x06 inside a member"},
                                 {"A.TXT", "a\r\n"}},
                                {}}),
    [](const auto& info) { return info.param.label; });

} // namespace
