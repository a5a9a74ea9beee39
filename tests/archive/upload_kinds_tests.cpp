/*
 * Checks how an upload's name decides its kind, and how the line announcing a step is laid out.
 * The classification cases run classify_upload on a writable copy, because it changes the caller's
 * buffer as well as returning a kind. The layout test calls status_line on the archive fixture and
 * compares the captured screen byte for byte, colour included.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "archive/upload_kinds.h"
#include "tests/archive/archive_fixture.h"

namespace {

struct ClassifyCase {
    const char* name;
    const char* upper; // the caller's buffer afterwards
    UploadKind kind;
};

// GoogleTest prints a parameter with this operator, so a failing case shows its file name.
std::ostream& operator<<(std::ostream& out, const ClassifyCase& c) {
    return out << c.name;
}

class ClassifyUpload : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyUpload, UpperCasesInPlaceAndFindsTheFirstTextInOrder) {
    // Room for a 12-character DOS name and its terminator, with one byte to spare. strcpy checks
    // nothing, so a longer case name needs a larger buffer.
    char name[14] = {};
    std::strcpy(name, GetParam().name);
    EXPECT_EQ(classify_upload(name), GetParam().kind);
    EXPECT_STREQ(name, GetParam().upper);
}

// The dot belongs to the text searched for: "X.ZIPPED" is a zip, but "ARJ" alone is other.
// Position does not decide between two texts: "A.ZOO.LZH" is lzh although .ZOO stands first.
INSTANTIATE_TEST_SUITE_P(
    Names, ClassifyUpload,
    ::testing::Values(ClassifyCase{"readme.arj", "README.ARJ", UploadKind::arj},
                      ClassifyCase{"PIC.GIF", "PIC.GIF", UploadKind::gif},
                      ClassifyCase{"NOTES.TXT", "NOTES.TXT", UploadKind::other},
                      ClassifyCase{"README", "README", UploadKind::other},
                      ClassifyCase{"game.zip", "GAME.ZIP", UploadKind::zip},
                      ClassifyCase{"a.lzh", "A.LZH", UploadKind::lzh},
                      ClassifyCase{"a.Zoo", "A.ZOO", UploadKind::zoo},
                      ClassifyCase{"run.exe", "RUN.EXE", UploadKind::exe},
                      ClassifyCase{"run.com", "RUN.COM", UploadKind::com},
                      ClassifyCase{"old.arc", "OLD.ARC", UploadKind::arc},
                      // Substring search: the text may stand anywhere, and the
                      // order decides between two of them.
                      ClassifyCase{"A.ZIP.ARJ", "A.ZIP.ARJ", UploadKind::arj},
                      ClassifyCase{"X.ZIPPED", "X.ZIPPED", UploadKind::zip},
                      ClassifyCase{"A.EXE.COM", "A.EXE.COM", UploadKind::exe},
                      ClassifyCase{"A.ARC.ARJ", "A.ARC.ARJ", UploadKind::arj},
                      ClassifyCase{"A.ZOO.LZH", "A.ZOO.LZH", UploadKind::lzh},
                      ClassifyCase{"ARJ", "ARJ", UploadKind::other},
                      ClassifyCase{"", "", UploadKind::other}));

using archive_test::action;
using archive_test::ArchiveFixture;
using archive_test::bright;

class StatusLine : public ArchiveFixture {};

// Two spaces and 37 columns at top level, four and 35 nested; a longer
// label is not cut, and the line stays open for the result.
TEST_F(StatusLine, TwoLayoutsInTheActionColour) {
    // The label has 31 characters, so 6 spaces pad it to 37 and one more precedes the colon.
    // Nested, 35 leaves 4 of padding.
    status_line("Testing %s for CRC errors", "FILE.ZIP", 0);
    EXPECT_EQ(screen(), bright(action) + "  Testing FILE.ZIP for CRC errors       : ");
    status_line("Testing %s for CRC errors", "FILE.ZIP", 1);
    EXPECT_EQ(screen(), bright(action) + "    Testing FILE.ZIP for CRC errors     : ");
    status_line("Removing BBS ads from %s", "ABCDEFGH.ZIP", 1);
    EXPECT_EQ(screen(), bright(action) + "    Removing BBS ads from ABCDEFGH.ZIP  : ");
    // This label comes to 40 characters, more than the 37 columns, so only the single space before
    // the colon follows it.
    status_line("A label of forty characters for %s", "FILE.ZIP", 0);
    EXPECT_EQ(screen(), bright(action) + "  A label of forty characters for FILE.ZIP : ");
}

} // namespace
