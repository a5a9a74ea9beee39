// Where a ZIP archive ends, and the archives whose end the tools that read
// them do not agree on: none of them may be vouched for.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/tool_fixture.h"
#include "tools/extract/uncertified_note.h"
#include "tools/zip/zip_comment.h"
#include "tools/zip/zip_end_record.h"
#include "tools/zip/zip_inventory.h"

namespace {

using kro_test::zip_archive;
using kro_test::zip_behind_comment;

std::string virus_zip() {
    return zip_archive({{"GAME.EXE", tool_test::eicar()}});
}

std::string clean_zip() {
    return zip_archive({{"README.TXT", "read me\r\n"}});
}

TEST(ZipEnd, APlainArchiveEndsInItsOneRecord) {
    const std::string zip = clean_zip();
    tools::ZipEnd end = tools::find_zip_end(zip);
    // An end record without a comment is 22 bytes long and is the last thing in the file, so it
    // begins 22 bytes before the end.
    EXPECT_EQ(end.offset, static_cast<long>(zip.size() - 22));
    EXPECT_FALSE(end.ambiguous);
}

TEST(ZipEnd, NoRecordIsNoArchive) {
    EXPECT_EQ(tools::find_zip_end("").offset, -1);
    EXPECT_EQ(tools::find_zip_end("just text, no archive, and long enough").offset, -1);
    // The four signature bytes alone are too short for a record of 22 bytes, so finding the
    // signature is not enough.
    EXPECT_EQ(tools::find_zip_end(std::string("PK\x05\x06", 4)).offset, -1);
}

// A collection stores the archives it holds as they are: their end records
// stand inside the members, before the outer directory, and mislead no
// reader.
TEST(ZipEnd, ArchivesStoredInsideAnArchiveAreNoSecondEnd) {
    const std::string outer =
        zip_archive({{"ONE.ZIP", clean_zip()}, {"TWO.ZIP", virus_zip()}, {"END.ZIP", clean_zip()}});
    tools::ZipEnd end = tools::find_zip_end(outer);
    EXPECT_EQ(end.offset, static_cast<long>(outer.size() - 22));
    EXPECT_FALSE(end.ambiguous);
}

TEST(ZipEnd, AKeptCommentHoldingNoRecordIsNoSecondEnd) {
    std::string zip = clean_zip();
    const std::string comment = "Checked by our board\r\nCall 555-1234\r\n";
    // The last two bytes of the end record hold the comment's length, low byte first. The comment
    // here is 37 bytes, so the low byte is enough and the high byte stays zero. The length has to
    // be set before the comment is appended, while size() - 2 still points at that field.
    zip[zip.size() - 2] = static_cast<char>(comment.size());
    zip += comment;
    tools::ZipEnd end = tools::find_zip_end(zip);
    // The size now includes the comment, so both the 37 comment bytes and the 22 record bytes are
    // taken off to get back to where the record began.
    EXPECT_EQ(end.offset, static_cast<long>(zip.size() - 22 - comment.size()));
    EXPECT_FALSE(end.ambiguous);
}

// ---- two end records: what the adapters make of them ----

struct TwoEndsCase {
    std::string label;
    // Passed on to zip_behind_comment: false builds the case labelled comment_reaches_the_end,
    // true the one labelled directory_offset_outside.
    bool shown_directory_outside;
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the label and
// not a dump of the struct. It has to stay in the namespace of the type to be found.
std::ostream& operator<<(std::ostream& out, const TwoEndsCase& c) {
    return out << c.label;
}

class TwoEnds : public tool_test::ToolTest, public ::testing::WithParamInterface<TwoEndsCase> {
  protected:
    void SetUp() override {
        // Kept as a member so that the tests can compare the file on disk with the bytes it
        // started from.
        bytes_ = zip_behind_comment(virus_zip(), clean_zip(), GetParam().shown_directory_outside);
        put("UP/TWO.ZIP", bytes_);
    }
    std::string bytes_;
};

TEST_P(TwoEnds, AreAmbiguous) {
    tools::ZipEnd end = tools::find_zip_end(bytes_);
    EXPECT_TRUE(end.ambiguous);
}

TEST_P(TwoEnds, FailTheTest) {
    EXPECT_NE(adapter("PKUNZIP", {"-t", "UP\\TWO.ZIP"}).code, 0);
}

TEST_P(TwoEnds, AreNeverStampedAndStayAsTheyWere) {
    put("KRO-SCAN.CMT", "Checked by our board\r\n");
    EXPECT_NE(adapter("PKZIP", {"-kz", "UP\\TWO.ZIP"}, "KRO-SCAN.CMT").code, 0);
    // A failing exit code does not show that nothing was written, so the whole file is compared as
    // well.
    EXPECT_EQ(kro_test::read_file(at("UP/TWO.ZIP")), bytes_);
}

TEST_P(TwoEnds, LoseNoAdAndStayAsTheyWere) {
    // The list names the member of the clean archive and the member of the virus archive.
    // Whichever of the two directories were read, there would be something to remove, so the
    // refusal cannot come from an ad list that matches nothing.
    put("KRO-SCAN.ADS", "README.TXT\r\nGAME.EXE\r\n");
    EXPECT_NE(adapter("PKZIP", {"-kd", "UP\\TWO.ZIP", "@KRO-SCAN.ADS"}).code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/TWO.ZIP")), bytes_);
}

TEST_P(TwoEnds, ListNoAds) {
    put("KRO-SCAN.ADS", "README.TXT\r\nGAME.EXE\r\n");
    EXPECT_NE(adapter("PKZIP", {"-vb", "UP\\TWO.ZIP", "@KRO-SCAN.ADS"}).code, 0);
}

// The label becomes part of the test's name, so it has to be unique in the suite and hold nothing
// but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tricks, TwoEnds,
                         ::testing::Values(TwoEndsCase{"comment_reaches_the_end", false},
                                           TwoEndsCase{"directory_offset_outside", true}),
                         [](const auto& info) { return info.param.label; });

class ChangedArchiveEnd : public tool_test::ToolTest {};

// An archive whose last record holds a long comment and a directory offset
// that fits the file only while the comment is there: every reader takes
// that record now, but with a short comment ClamAV would pass over it and
// read the archive in front. Stamping must not make it so.
TEST_F(ChangedArchiveEnd, AStampThatWouldTurnAReaderAwayIsRefused) {
    const std::string padding(2000, ' ');
    std::string shown = clean_zip();
    const std::string hidden = virus_zip();
    const size_t total = hidden.size() + shown.size() + padding.size();
    // The offset points 46 bytes before the end of the padded file, the fixed size of one central
    // directory header. Swapping the 2000 bytes of padding for the 22-byte stamp shortens the file
    // by 1978 bytes, which leaves this offset 1932 bytes past the new end.
    const uint32_t offset = static_cast<uint32_t>(total - 46);
    for (int i = 0; i < 4; ++i) {
        // The directory offset is the four-byte field six bytes before the end of a record without
        // a comment, written low byte first. This must happen before the padding is appended, as
        // the position is counted from the end of the string.
        shown[shown.size() - 6 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    }
    // 2000 is 0x07D0, so the low byte is 0xD0 and the high byte 0x07. The padding thereby becomes
    // the comment of the last record and reaches exactly to the end of the file.
    shown[shown.size() - 2] = static_cast<char>(padding.size() & 0xFF);
    shown[shown.size() - 1] = static_cast<char>(padding.size() >> 8);
    // The front archive's comment length is cut off and written again as the size of the shown
    // archive without its padding. Its comment therefore stops 2000 bytes short of the end of the
    // file.
    std::string bytes = hidden.substr(0, hidden.size() - 2);
    bytes += static_cast<char>(shown.size() & 0xFF);
    bytes += static_cast<char>(shown.size() >> 8);
    bytes += shown + padding;
    // Two bytes were cut and two put back, so the size must still be the total the offset was
    // worked out from.
    ASSERT_EQ(bytes.size(), total);
    // The archive has to be acceptable before the stamp; otherwise the refusals below could come
    // from an ambiguity that was there already.
    ASSERT_FALSE(tools::find_zip_end(bytes).ambiguous);

    std::string stamped;
    // The refusal is tested twice: here on the bytes in memory, then through the adapter on a
    // file, which must stay unchanged.
    EXPECT_NE(tools::with_zip_comment(bytes, "Checked by our board\r\n", stamped), 0);
    put("UP/PAD.ZIP", bytes);
    put("KRO-SCAN.CMT", "Checked by our board\r\n");
    EXPECT_NE(adapter("PKZIP", {"-kz", "UP\\PAD.ZIP"}, "KRO-SCAN.CMT").code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/PAD.ZIP")), bytes);
}

// ---- a changed archive takes the original's place only with its members ----

class ChangedArchive : public tool_test::ToolTest {
  protected:
    void SetUp() override {
        put("UP/GAME.ZIP", zip_archive({{"GAME.EXE", "game\r\n"}, {"BBS.AD", "our board\r\n"}}));
        // A fixed date long past, so that a date carried over can be told from the time at which a
        // test writes the file.
        set_mtime("UP/GAME.ZIP", 1000000000);
        original_ = kro_test::read_file(at("UP/GAME.ZIP"));
        ASSERT_EQ(tools::read_zip_entries(at("UP/GAME.ZIP"), members_), 0);
        ASSERT_EQ(members_.size(), 2U);
    }
    // A changed copy beside the archive, as the adapter makes one.
    std::string changed(const std::vector<kro_test::ZipMember>& members) {
        put("UP/GAME.ZIP.kro-test.zip", zip_archive(members));
        return at("UP/GAME.ZIP.kro-test.zip");
    }
    std::string original_;
    std::vector<tools::ZipEntry> members_;
};

TEST_F(ChangedArchive, WithTheSameMembersTakesThePlaceAndKeepsTheDate) {
    // The members stand in the opposite order from the original's, so a match must not depend on
    // their order.
    const std::string made = changed({{"BBS.AD", "our board\r\n"}, {"GAME.EXE", "game\r\n"}});
    // Read before the call, because a successful replacement leaves no file under the copy's name.
    const std::string bytes = kro_test::read_file(made);
    EXPECT_EQ(tools::replace_if_members_are(made, at("UP/GAME.ZIP"), members_), 0);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.ZIP")), bytes);
    EXPECT_EQ(mtime("UP/GAME.ZIP"), 1000000000);
    EXPECT_EQ(tool_test::entries(at("UP")), std::vector<std::string>{"GAME.ZIP"});
}

struct ChangeCase {
    std::string label;
    std::vector<kro_test::ZipMember> members;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) {
    return out << c.label;
}

class MembersChanged : public ChangedArchive, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(MembersChanged, LeaveTheArchiveAsItWas) {
    const std::string made = changed(GetParam().members);
    EXPECT_NE(tools::replace_if_members_are(made, at("UP/GAME.ZIP"), members_), 0);
    EXPECT_EQ(kro_test::read_file(at("UP/GAME.ZIP")), original_);
    // A refused copy must be gone too, not left beside the archive.
    EXPECT_EQ(tool_test::entries(at("UP")), std::vector<std::string>{"GAME.ZIP"});
}

// The original holds GAME.EXE and BBS.AD. In one_altered the name and the length of six bytes stay
// the same, so the difference lies in the content alone. In one_twice every original member is
// present and unchanged, so looking each of them up in the copy is not enough: the extra one has
// to count as well.
INSTANTIATE_TEST_SUITE_P(
    Changes, MembersChanged,
    ::testing::Values(
        ChangeCase{"one_lost", {{"GAME.EXE", "game\r\n"}}},
        ChangeCase{"one_added",
                   {{"GAME.EXE", "game\r\n"}, {"BBS.AD", "our board\r\n"}, {"V.COM", "virus"}}},
        ChangeCase{"one_altered", {{"GAME.EXE", "gamf\r\n"}, {"BBS.AD", "our board\r\n"}}},
        ChangeCase{"one_renamed", {{"GAME.COM", "game\r\n"}, {"BBS.AD", "our board\r\n"}}},
        ChangeCase{
            "one_twice",
            {{"GAME.EXE", "game\r\n"}, {"GAME.EXE", "game\r\n"}, {"BBS.AD", "our board\r\n"}}},
        ChangeCase{"every_one_lost", {}}),
    [](const auto& info) { return info.param.label; });

} // namespace
