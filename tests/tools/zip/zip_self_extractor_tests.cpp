// A self-extracting ZIP (a stub in front, its offsets counting from the
// archive or, adjusted, from the file) is stamped and cleared of ads like
// any archive: the stub stays byte for byte, the offsets keep counting the
// way they did, and unzip and 7-Zip read the result as intact. The checked
// rewrite holds the stub to the original's as it holds the members.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/zip_writer.h"
#include "tests/tools/embedded_archives.h"
#include "tests/tools/tool_fixture.h"
#include "tools/zip/zip_comment.h"
#include "tools/zip/zip_inventory.h"

namespace {

using kro_test::zip_archive;
using kro_test::ZipDescriptor;
using kro_test::ZipMember;
using kro_test::ZipShape;

// A stub as a self-extractor's: 2,287 bytes of a DOS program with no
// archive header in it.
std::string dos_stub() {
    // The tests call this again whenever they compare a stub, so it has to return the same bytes
    // on every call.
    return tool_test::dos_stub(2287);
}

// The two ads carry a data descriptor, one with and one without a signature, so removing them also
// has to take away the bytes behind their data. One lies in a directory and has a name in mixed
// case, while the ad list gives it as OTHER.AD: a match has to ignore both the path and the case.
const std::vector<ZipMember> game_members = {
    {"GAME.EXE", "game\r\n"},
    kro_test::with_descriptor({"BBS.AD", "call our board\r\n"}, kro_test::ZipDescriptor::signed_),
    kro_test::with_descriptor({"ads/Other.Ad", "and theirs\r\n"},
                              kro_test::ZipDescriptor::unsigned_),
    {"README.TXT", "read me\r\n"}};

struct SelfExtractorCase {
    std::string label;
    bool offsets_count_stub;
    // Has an effect only with the tests' writer; the branch that runs zip does not look at it.
    bool zip64_end;
    bool made_by_zip; // deflated by zip, extra fields and all; else the tests' writer
};

std::ostream& operator<<(std::ostream& out, const SelfExtractorCase& c) {
    return out << c.label;
}

class SelfExtractor : public tool_test::ToolTest,
                      public ::testing::WithParamInterface<SelfExtractorCase> {
  protected:
    void SetUp() override {
        const SelfExtractorCase& c = GetParam();
        if (c.made_by_zip) {
            for (const ZipMember& member : game_members) {
                put("UP/src/" + member.name, member.data);
            }
            // Run from inside UP/src, so the names are stored as they are in game_members, without
            // the path leading there.
            ASSERT_EQ(host("/usr/bin/zip",
                           {"-q", "-9", "../GAME.ZIP", "GAME.EXE", "BBS.AD", "ads/Other.Ad",
                            "README.TXT"},
                           "UP/src")
                          .code,
                      0);
            // Joining the stub and the finished archive leaves the stored offsets as they were,
            // counting from the start of the archive. Where the case wants them to count from the
            // file, `zip -A` then adjusts them.
            put("UP/GAME.EXE", dos_stub() + kro_test::read_file(at("UP/GAME.ZIP")));
            if (c.offsets_count_stub) {
                ASSERT_EQ(host("/usr/bin/zip", {"-qA", at("UP/GAME.EXE")}).code, 0);
            }
        } else {
            ZipShape shape;
            shape.stub = dos_stub();
            shape.offsets_count_stub = c.offsets_count_stub;
            shape.zip64_end = c.zip64_end;
            put("UP/GAME.EXE", zip_archive(game_members, shape));
        }
        original_ = kro_test::read_file(at("UP/GAME.EXE"));
        // Kept for later: the same answer after a change shows that the offsets still count the
        // way they did. An answer of 1 is only a warning.
        unzip_answer_ = host("/usr/bin/unzip", {"-tqq", at("UP/GAME.EXE")}).code;
        // unzip warns of the bytes in front only where the offsets do not
        // count them.
        ASSERT_EQ(unzip_answer_, c.offsets_count_stub ? 0 : 1);
        // These files are written after the archive is read and checked, and serve both the
        // removal and the stamp.
        put("KRO-SCAN.ADS", "BBS.AD\r\nOTHER.AD\r\n");
        put("KRO-SCAN.CMT", "Checked by our board\r\n");
    }

    // The archive as it stands: the stub as it was, intact for unzip
    // (with the warning it gave before, or none) and for 7-Zip.
    void expect_intact_behind_the_stub() {
        const std::string bytes = kro_test::read_file(at("UP/GAME.EXE"));
        EXPECT_EQ(bytes.substr(0, dos_stub().size()), dos_stub());
        // Compared with the answer from before the change and not with 0, because an archive whose
        // offsets leave out the stub draws a warning even when it is intact.
        EXPECT_EQ(host("/usr/bin/unzip", {"-tqq", at("UP/GAME.EXE")}).code, unzip_answer_);
        const tool_test::Ran seven = host("/usr/bin/7z", {"t", at("UP/GAME.EXE")});
        EXPECT_EQ(seven.code, 0) << seven.out;
        EXPECT_NE(seven.out.find("Everything is Ok"), std::string::npos) << seven.out;
    }

    // One name to a line, in the order of the central directory, so comparing the text checks the
    // order too.
    std::string members() { return host("/usr/bin/unzip", {"-Z1", at("UP/GAME.EXE")}).out; }

    std::string original_;
    int unzip_answer_ = -1;
};

TEST_P(SelfExtractor, LosesItsAdsAndKeepsItsStub) {
    EXPECT_EQ(adapter("PKZIP", {"-kd", "UP\\GAME.EXE", "@KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(members(), "GAME.EXE\nREADME.TXT\n");
    expect_intact_behind_the_stub();
}

TEST_P(SelfExtractor, TakesTheCommentAndKeepsItsStub) {
    EXPECT_EQ(adapter("PKZIP", {"-kz", "UP\\GAME.EXE"}, "KRO-SCAN.CMT").code, 0);
    std::string comment;
    ASSERT_EQ(tools::get_zip_comment(at("UP/GAME.EXE"), comment), 0);
    EXPECT_EQ(comment, "Checked by our board\r\n");
    // The stamp must leave the ads in place; removing them is a separate command.
    EXPECT_EQ(members(), "GAME.EXE\nBBS.AD\nads/Other.Ad\nREADME.TXT\n");
    expect_intact_behind_the_stub();
}

// The board's order: the comment first, then the ads; the comment stays.
TEST_P(SelfExtractor, KeepsTheCommentWhenItLosesItsAds) {
    ASSERT_EQ(adapter("PKZIP", {"-kz", "UP\\GAME.EXE"}, "KRO-SCAN.CMT").code, 0);
    EXPECT_EQ(adapter("PKZIP", {"-kd", "UP\\GAME.EXE", "@KRO-SCAN.ADS"}).code, 0);
    std::string comment;
    ASSERT_EQ(tools::get_zip_comment(at("UP/GAME.EXE"), comment), 0);
    EXPECT_EQ(comment, "Checked by our board\r\n");
    EXPECT_EQ(members(), "GAME.EXE\nREADME.TXT\n");
    expect_intact_behind_the_stub();
}

TEST_P(SelfExtractor, StillComesOutWholeAfterward) {
    ASSERT_EQ(adapter("PKZIP", {"-kd", "UP\\GAME.EXE", "@KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "UP\\GAME.EXE"}).code, 0);
    // The exit code is not checked here. What counts is that no note was left and that the files
    // below came out.
    adapter("PKUNZIP", {"-o", "UP\\GAME.EXE", "WORK\\"});
    std::string reasons;
    EXPECT_FALSE(uncertified(&reasons)) << reasons;
    // The stub comes out as a file of its own, GAME.STB, beside the members that were kept.
    // GAME.EXE is the member of that name, not the self-extractor, although the two share it.
    EXPECT_EQ(work_files(),
              (std::vector<std::pair<std::string, std::string>>{{"GAME.EXE", "game\r\n"},
                                                                {"GAME.STB", dos_stub()},
                                                                {"README.TXT", "read me\r\n"}}));
}

// Three ways of building the archive (the tests' writer, the same with a 64-bit end record, and
// zip itself), each with offsets that leave out the stub and offsets that count it.
INSTANTIATE_TEST_SUITE_P(
    Stubs, SelfExtractor,
    ::testing::Values(SelfExtractorCase{"offsets_from_the_archive", false, false, false},
                      SelfExtractorCase{"offsets_from_the_file", true, false, false},
                      SelfExtractorCase{"zip64_end_offsets_from_the_archive", false, true, false},
                      SelfExtractorCase{"zip64_end_offsets_from_the_file", true, true, false},
                      SelfExtractorCase{"made_by_zip_offsets_from_the_archive", false, false, true},
                      SelfExtractorCase{"made_by_zip_offsets_from_the_file", true, false, true}),
    [](const auto& info) { return info.param.label; });

// ---- the checked rewrite holds the stub to the original's ----

struct StubChange {
    std::string label;
    std::string made; // the changed copy
};

std::ostream& operator<<(std::ostream& out, const StubChange& c) {
    return out << c.label;
}

// Every changed copy below holds exactly these members, so a refusal can only come from what
// stands in front of them.
const std::vector<ZipMember> kept_members = {{"GAME.EXE", "game\r\n"},
                                             {"README.TXT", "read me\r\n"}};

class StubbedArchive : public tool_test::ToolTest {
  protected:
    void SetUp() override {
        put("UP/GAME.EXE", zip_archive(kept_members, kro_test::zip_stub_shape(dos_stub())));
        original_ = kro_test::read_file(at("UP/GAME.EXE"));
        // The entries are read from the untouched original; they are what a changed copy is
        // measured against.
        ASSERT_EQ(tools::read_zip_entries(at("UP/GAME.EXE"), entries_), 0);
    }
    std::string original_;
    std::vector<tools::ZipEntry> entries_;
};

class StubChanged : public StubbedArchive, public ::testing::WithParamInterface<StubChange> {};

TEST_P(StubChanged, LeavesTheArchiveAsItWas) {
    put("UP/GAME.EXE.kro-test.zip", GetParam().made);
    EXPECT_NE(
        tools::replace_if_members_are(at("UP/GAME.EXE.kro-test.zip"), at("UP/GAME.EXE"), entries_),
        0);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.EXE")), original_);
    // The refused copy must not stay beside the archive.
    EXPECT_EQ(tool_test::entries(at("UP")), std::vector<std::string>{"GAME.EXE"});
}

std::string altered_stub() {
    std::string stub = dos_stub();
    // The length stays the same, so comparing sizes would not notice the change. The byte at 100
    // must not be an X already, or nothing would be altered.
    stub[100] = 'X';
    return stub;
}

// In stub_cut_short the copy still begins with the first 265 bytes of the true stub. In
// archive_in_the_stub the whole true stub is there, followed by a second archive with a virus in
// it. Checking that one stub begins with the other would therefore let one of these through: the
// length has to agree as well as the bytes.
INSTANTIATE_TEST_SUITE_P(
    Changes, StubChanged,
    ::testing::Values(
        StubChange{"stub_lost", zip_archive(kept_members)},
        StubChange{"stub_cut_short",
                   zip_archive(kept_members, kro_test::zip_stub_shape(dos_stub().substr(0, 265)))},
        StubChange{"stub_altered",
                   zip_archive(kept_members, kro_test::zip_stub_shape(altered_stub()))},
        StubChange{"archive_in_the_stub",
                   zip_archive(kept_members,
                               kro_test::zip_stub_shape(
                                   dos_stub() + zip_archive({{"V.COM", tool_test::eicar()}})))}),
    [](const auto& info) { return info.param.label; });

// The counterpart to the refusals: with the stub and the members unchanged, the same check has to
// let the copy through.
TEST_F(StubbedArchive, WithTheSameStubAndMembersTakesThePlace) {
    const std::string made = zip_archive(kept_members, kro_test::zip_stub_shape(dos_stub()));
    put("UP/GAME.EXE.kro-test.zip", made);
    EXPECT_EQ(
        tools::replace_if_members_are(at("UP/GAME.EXE.kro-test.zip"), at("UP/GAME.EXE"), entries_),
        0);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.EXE")), made);
}

} // namespace
