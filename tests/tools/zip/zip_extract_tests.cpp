// PKUNZIP -o vouches for an extraction only when every member unzip lists
// came out whole: otherwise a note stays in the work directory's state
// directory, and SCAN answers 3 for that directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/zip_writer.h"
#include "tests/tools/tool_fixture.h"

namespace {

using kro_test::zip_archive;

std::string eicar_zip() {
    return zip_archive({{"GAME.EXE", tool_test::eicar()}});
}

class ZipExtraction : public tool_test::ToolTest {
  protected:
    std::vector<std::string> scan_words() const {
        return {"/NOMEM", "/NOPAUSE", "/NOBREAK", "WORK\\*.*"};
    }
};

TEST_F(ZipExtraction, AWholeExtractionLeavesNoNote) {
    put("UP/GAME.ZIP", zip_archive({{"GAME.EXE", "game\r\n"},
                                    {"docs/README.TXT", "read me\r\n"},
                                    {"docs/", "", kro_test::zip_directory_mode},
                                    {"EMPTY.TXT", ""}}));
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "UP\\GAME.ZIP", "WORK\\"}).code, 0);
    std::string reasons;
    EXPECT_FALSE(uncertified(&reasons)) << reasons;
    std::vector<std::string> names;
    for (const auto& file : work_files()) {
        names.push_back(file.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"EMPTY.TXT", "GAME.EXE", "README.TXT"}));
    EXPECT_EQ(adapter("SCAN", scan_words()).code, 0);
}

// A member stored as a link holds its target as its data, and that is
// what a DOS tool writes: the file the scan sees.
TEST_F(ZipExtraction, ALinkMemberComesOutAsTheFileOfItsData) {
    put("UP/LINK.ZIP", zip_archive({{"README.TXT", "read me\r\n"},
                                    {"LINK.COM", tool_test::eicar(), kro_test::zip_symlink_mode},
                                    {"OUT.TXT", at("CANARY.TXT"), kro_test::zip_symlink_mode}}));
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "UP\\LINK.ZIP", "WORK\\"}).code, 0);
    std::string reasons;
    EXPECT_FALSE(uncertified(&reasons)) << reasons;
    EXPECT_TRUE(work_is_plain());
    EXPECT_EQ(work_files(),
              (std::vector<std::pair<std::string, std::string>>{{"LINK.COM", tool_test::eicar()},
                                                                {"OUT.TXT", at("CANARY.TXT")},
                                                                {"README.TXT", "read me\r\n"}}));
    EXPECT_EQ(kro_test::read_file(at("CANARY.TXT")), "canary\n");
    EXPECT_EQ(adapter("SCAN", scan_words()).code, 1);
}

// An archive with no member is whole when nothing comes out.
TEST_F(ZipExtraction, AnEmptyArchiveIsWholeWithNothing) {
    put("UP/EMPTY.ZIP", zip_archive({}));
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "UP\\EMPTY.ZIP", "WORK\\"}).code, 1);
    std::string reasons;
    EXPECT_FALSE(uncertified(&reasons)) << reasons;
    EXPECT_TRUE(work_files().empty());
}

// ---- a member listed but not extracted, for any reason ----

struct MissingCase {
    std::string label;
    std::string archive;          // the upload's bytes
    std::vector<std::string> env; // for the adapter
    std::string reason;           // what the note says
};

std::ostream& operator<<(std::ostream& out, const MissingCase& c) {
    return out << c.label;
}

std::string damaged_zip() {
    std::string zip =
        zip_archive({{"GAME.EXE", "a clean program\r\n"}, {"V.COM", tool_test::eicar()}});
    // The virus's data changes after its CRC was taken: unzip keeps no
    // file of a bad CRC whole, and here nothing may pass for it.
    const size_t at = zip.find("EICAR");
    zip[at] = 'F';
    return zip;
}

class MemberNotExtracted : public ZipExtraction,
                           public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MemberNotExtracted, LeavesTheExtractionUncertified) {
    const MissingCase& c = GetParam();
    put("UP/GAME.ZIP", c.archive);
    EXPECT_NE(adapter("PKUNZIP", {"-o", "UP\\GAME.ZIP", "WORK\\"}, "", c.env).code, 0);
    std::string reasons;
    ASSERT_TRUE(uncertified(&reasons));
    EXPECT_NE(reasons.find(c.reason), std::string::npos) << reasons;
    EXPECT_NE(adapter("SCAN", scan_words()).code, 0);
}

TEST_P(MemberNotExtracted, NeverPassesTheScan) {
    const MissingCase& c = GetParam();
    put("UP/GAME.ZIP", c.archive);
    adapter("PKUNZIP", {"-o", "UP\\GAME.ZIP", "WORK\\"}, "", c.env);
    const int scanned = adapter("SCAN", scan_words()).code;
    EXPECT_TRUE(scanned == 1 || scanned == 3) << scanned;
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, MemberNotExtracted,
    ::testing::Values(
        MissingCase{
            "encrypted",
            zip_archive({{"README.TXT", "read me\r\n"}, {"SECRET.EXE", "hidden program", 0, true}}),
            {},
            "did not come out whole"},
        MissingCase{"damaged", damaged_zip(), {}, "unzip answered"},
        MissingCase{"past_the_extraction_limit",
                    zip_archive({{"BIG.DAT", std::string(3u << 20, 'z')}, {"V.COM", "virus"}}),
                    {"KROSCAN_EXTRACT_LIMIT_MB=2"},
                    "past the extraction limit"},
        MissingCase{
            "two_end_records",
            kro_test::zip_behind_comment(eicar_zip(), zip_archive({{"README.TXT", "read me\r\n"}})),
            {},
            "more than one end record"},
        MissingCase{"directory_with_data",
                    zip_archive({{"README.TXT", "read me\r\n"},
                                 {"GAMES/", tool_test::eicar(), kro_test::zip_directory_mode}}),
                    {},
                    "did not come out whole"}),
    [](const auto& info) { return info.param.label; });

// A work directory where no note can be made gets no member extracted:
// an extraction that cannot be doubted in writing does not start. The
// archive stays there as after any failure, and ClamAV judges it. (A
// nested archive's: an upload's extraction clears what stands in the way
// of the state directory first.)
TEST_F(ZipExtraction, NoNoteNoExtraction) {
    put("WORK/GAME.ZIP", eicar_zip());
    put("WORK/.kroscan", "in the way\n");
    EXPECT_NE(adapter("PKUNZIP", {"-o", "WORK\\GAME.ZIP", "WORK\\"}).code, 0);
    EXPECT_EQ(tool_test::entries(at("WORK")), (std::vector<std::string>{".kroscan", "GAME.ZIP"}));
    EXPECT_EQ(kro_test::read_file(at("WORK/GAME.ZIP")), eicar_zip());
    EXPECT_EQ(adapter("SCAN", scan_words()).code, 1);
}

// ---- what an earlier upload left in the state directory ----

struct EarlierCase {
    std::string label;
    std::string archive;          // the earlier upload; empty: a file in the way instead
    std::vector<std::string> env; // for its extraction
};

std::ostream& operator<<(std::ostream& out, const EarlierCase& c) {
    return out << c.label;
}

class EarlierUpload : public ZipExtraction, public ::testing::WithParamInterface<EarlierCase> {};

// The next upload's extraction starts afresh, as the member-by-member
// driver's does: neither the earlier one's note nor its spent budget
// counts against it.
TEST_P(EarlierUpload, CostsTheNextNothing) {
    if (GetParam().archive.empty()) {
        put("WORK/.kroscan", "in the way\n");
    } else {
        put("UP/EARLIER.ZIP", GetParam().archive);
        adapter("PKUNZIP", {"-o", "UP\\EARLIER.ZIP", "WORK\\"}, "", GetParam().env);
        ASSERT_TRUE(uncertified());
    }
    for (const auto& file : work_files()) {
        ASSERT_EQ(unlink(at("WORK/" + file.first).c_str()), 0);
    }
    put("UP/GAME.ZIP", zip_archive({{"GAME.EXE", "game\r\n"}}));
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "UP\\GAME.ZIP", "WORK\\"}).code, 0);
    std::string reasons;
    EXPECT_FALSE(uncertified(&reasons)) << reasons;
    EXPECT_EQ(work_files(),
              (std::vector<std::pair<std::string, std::string>>{{"GAME.EXE", "game\r\n"}}));
}

INSTANTIATE_TEST_SUITE_P(
    States, EarlierUpload,
    ::testing::Values(EarlierCase{"its_note", zip_archive({{"SECRET.EXE", "hidden", 0, true}}), {}},
                      EarlierCase{"a_file_where_its_state_directory_goes", "", {}},
                      EarlierCase{"its_spent_budget",
                                  zip_archive({{"BIG.DAT", std::string(3u << 20, 'z')}}),
                                  {"KROSCAN_EXTRACT_LIMIT_MB=2"}}),
    [](const auto& info) { return info.param.label; });

// A nested archive is extracted into the work directory it lies in; a
// note already there (from the upload around it) stays whatever the
// nested extraction does.
TEST_F(ZipExtraction, ANoteOfAnotherExtractionStays) {
    put("UP/LOCKED.ZIP", zip_archive({{"SECRET.EXE", "hidden", 0, true}}));
    adapter("PKUNZIP", {"-o", "UP\\LOCKED.ZIP", "WORK\\"});
    put("WORK/INNER.ZIP", zip_archive({{"README.TXT", "read me\r\n"}}));
    EXPECT_EQ(adapter("PKUNZIP", {"-o", "WORK\\INNER.ZIP", "WORK\\"}).code, 0);
    std::string reasons;
    EXPECT_TRUE(uncertified(&reasons));
    EXPECT_NE(reasons.find("LOCKED.ZIP"), std::string::npos) << reasons;
    EXPECT_EQ(reasons.find("INNER.ZIP"), std::string::npos) << reasons;
}

} // namespace
