#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "archive/kind_steps.h"
#include "archive/upload_kinds.h"
#include "tests/archive/archive_fixture.h"

namespace {

struct ClassifyCase {
    const char* name;
    const char* upper; // the caller's buffer afterwards
    UploadKind kind;
};

std::ostream& operator<<(std::ostream& out, const ClassifyCase& c) {
    return out << c.name;
}

class ClassifyUpload : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyUpload, UpperCasesInPlaceAndFindsTheFirstTextInOrder) {
    char name[14] = {};
    std::strcpy(name, GetParam().name);
    EXPECT_EQ(classify_upload(name), GetParam().kind);
    EXPECT_STREQ(name, GetParam().upper);
}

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

// What each step runs for each kind.
TEST(KindSteps, EveryKindHasItsRowsAndNothingElse) {
    const KindSteps& arj = steps_for(UploadKind::arj);
    EXPECT_EQ(arj.test, ToolRow::arj_test);
    EXPECT_EQ(arj.scan, ScanPlan::extracted);
    EXPECT_EQ(arj.extract, ToolRow::arj_extract);
    EXPECT_EQ(arj.scan_row, ToolRow::scan_work);
    EXPECT_EQ(arj.comment, ToolRow::arj_comment);
    EXPECT_EQ(arj.listing, ToolRow::arj_listing);
    EXPECT_EQ(arj.removal, ToolRow::arj_delete);
    const KindSteps& zip = steps_for(UploadKind::zip);
    EXPECT_EQ(zip.test, ToolRow::zip_test);
    EXPECT_EQ(zip.extract, ToolRow::zip_extract);
    EXPECT_EQ(zip.comment, ToolRow::zip_comment);
    EXPECT_EQ(zip.listing, ToolRow::zip_listing);
    EXPECT_EQ(zip.removal, ToolRow::zip_delete);
    const KindSteps& lzh = steps_for(UploadKind::lzh);
    EXPECT_EQ(lzh.test, ToolRow::lzh_test);
    EXPECT_EQ(lzh.extract, ToolRow::lzh_extract);
    EXPECT_EQ(lzh.comment, ToolRow::none);
    EXPECT_EQ(lzh.listing, ToolRow::none);
    EXPECT_EQ(lzh.removal, ToolRow::lha_delete);
    const KindSteps& zoo = steps_for(UploadKind::zoo);
    EXPECT_EQ(zoo.test, ToolRow::zoo_test);
    EXPECT_EQ(zoo.extract, ToolRow::zoo_extract);
    EXPECT_EQ(zoo.comment, ToolRow::none);
    EXPECT_EQ(zoo.removal, ToolRow::none);
    const KindSteps& arc = steps_for(UploadKind::arc);
    EXPECT_EQ(arc.test, ToolRow::none);
    EXPECT_EQ(arc.scan, ScanPlan::none);
    EXPECT_FALSE(arc.nested);
    EXPECT_EQ(arc.removal, ToolRow::lha_delete);
    for (UploadKind kind : {UploadKind::exe, UploadKind::com}) {
        EXPECT_EQ(steps_for(kind).scan, ScanPlan::in_place);
        EXPECT_EQ(steps_for(kind).scan_row, ToolRow::scan_file);
        EXPECT_EQ(steps_for(kind).removal, ToolRow::none);
    }
    for (UploadKind kind : {UploadKind::gif, UploadKind::other, UploadKind::none}) {
        EXPECT_EQ(steps_for(kind).scan, ScanPlan::skipped);
        EXPECT_EQ(steps_for(kind).test, ToolRow::none);
        EXPECT_EQ(steps_for(kind).comment, ToolRow::none);
        EXPECT_EQ(steps_for(kind).removal, ToolRow::none);
    }
    for (UploadKind kind : {UploadKind::arj, UploadKind::zip, UploadKind::lzh, UploadKind::zoo}) {
        EXPECT_TRUE(steps_for(kind).nested);
        EXPECT_EQ(steps_for(kind).scan_row, ToolRow::scan_work);
    }
    for (UploadKind kind : {UploadKind::exe, UploadKind::com, UploadKind::gif, UploadKind::other}) {
        EXPECT_FALSE(steps_for(kind).nested);
    }
}

using archive_test::action;
using archive_test::ArchiveFixture;
using archive_test::bright;

class StatusLine : public ArchiveFixture {};

// Two spaces and 37 columns at top level, four and 35 nested; a longer
// label is not cut, and the line stays open for the result.
TEST_F(StatusLine, TwoLayoutsInTheActionColour) {
    status_line("Testing %s for CRC errors", "FILE.ZIP", 0);
    EXPECT_EQ(screen(), bright(action) + "  Testing FILE.ZIP for CRC errors       : ");
    status_line("Testing %s for CRC errors", "FILE.ZIP", 1);
    EXPECT_EQ(screen(), bright(action) + "    Testing FILE.ZIP for CRC errors     : ");
    status_line("Removing BBS ads from %s", "ABCDEFGH.ZIP", 1);
    EXPECT_EQ(screen(), bright(action) + "    Removing BBS ads from ABCDEFGH.ZIP  : ");
    status_line("A label of forty characters for %s", "FILE.ZIP", 0);
    EXPECT_EQ(screen(), bright(action) + "  A label of forty characters for FILE.ZIP : ");
}

} // namespace
