#include <gtest/gtest.h>

#include <string>

#include "archive/listing_parse.h"
#include "tests/archive/archive_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_test::ArchiveFixture;

class ListingParse : public ArchiveFixture {
  protected:
    int parse(const std::string& listing, UploadKind kind) {
        make_file(work_host("KR-TEMP.LST"), listing);
        return report_removed_ads("C:\\WORK\\KR-TEMP.LST", kind);
    }
};

const std::string zip_header = std::string(ListingHeader::zip) + "\n";
const std::string zip_footer = std::string(ListingFooter::zip) + "\n";

TEST_F(ListingParse, NoListingFileShowsAndLogsNothing) {
    EXPECT_EQ(report_removed_ads("C:\\WORK\\KR-TEMP.LST", UploadKind::arj), -1);
    EXPECT_EQ(screen(), "");
    EXPECT_EQ(log(), "");
}

TEST_F(ListingParse, HeaderAtTheEndOfTheFileMeansNoAds) {
    EXPECT_EQ(parse("banner\n" + std::string(ListingHeader::arj) + " modified\n", UploadKind::arj),
              0);
    EXPECT_EQ(screen(), "No ads exist!\r\n");
    EXPECT_EQ(log(), "(*) No ads were removed\r\n");
    EXPECT_FALSE(kro_test::file_exists(work_host("KR-TEMP.LST")));
}

// The header is looked for with the upload's own kind only; the end of the
// entries is either footer.
TEST_F(ListingParse, OnlyTheKindsOwnHeaderOpensTheEntries) {
    EXPECT_EQ(parse(zip_header + "sep\nAD1.TXT\n" + zip_footer, UploadKind::arj), 0);
    EXPECT_EQ(
        parse(std::string(ListingHeader::arj) + "\nsep\nAD1.TXT\n" + zip_footer, UploadKind::arj),
        1);
    EXPECT_EQ(log(), "(*) No ads were removed\r\n<*> The following ads were removed\r\n"
                     "<->   AD1.TXT\n<*> 1 ad removed\r\n \r\n");
}

// CR LF reads as LF; a line longer than a read comes in pieces, each an
// entry of its own, each cut to the kind's width.
TEST_F(ListingParse, LongLinesComeInPiecesAndAreCut) {
    const std::string long_line(400, 'x');
    EXPECT_EQ(parse(zip_header + "sep\r\n" + long_line + "\r\n" + zip_footer, UploadKind::zip), 3);
    const std::string piece = "<-> " + std::string(60, 'x') + "\r\n";
    EXPECT_EQ(log(), "<*> The following ads were removed\r\n" + piece + piece + piece +
                         "<*> 3 ads removed\r\n \r\n");
    EXPECT_EQ(screen(), "3 ads removed\r\n");
}

TEST_F(ListingParse, EntriesUpToTheEndOfTheFileWithoutAFooter) {
    EXPECT_EQ(parse(zip_header + "sep\nAD1.TXT\nAD2.TXT", UploadKind::zip), 2);
    EXPECT_EQ(log(), "<*> The following ads were removed\r\n<-> AD1.TXT\n<-> AD2.TXT\r\n"
                     "<*> 2 ads removed\r\n \r\n");
}

// Any other kind takes its first line for the header and is never cut.
TEST_F(ListingParse, OtherKindsTakeTheFirstLineForTheHeader) {
    const std::string entry(70, 'y');
    EXPECT_EQ(parse("anything\nsep\n" + entry + "\n" + zip_footer, UploadKind::lzh), 1);
    EXPECT_EQ(log(),
              "<*> The following ads were removed\r\n<-> " + entry + "\n<*> 1 ad removed\r\n \r\n");
}

} // namespace
