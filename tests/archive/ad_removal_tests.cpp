/*
 * Runs the ad removal step against fake archivers and compares the caller's bytes, the sysop log,
 * the archiver calls and the exit status with fixed texts. A table of cases feeds one
 * parameterised test, which lays out the files a case asks for, plants an archiver script, runs
 * the step once and reads the results back through the fixture. Two further tests cover a missing
 * upload and a path that is too long. The upload's kind is set from its name before each run,
 * since the step does not get it as an argument.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "archive/ad_removal.h"
#include "archive/run_state.h"
#include "host/result_codes.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/step_texts.h"
#include "tests/support/fake_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_test::ArchiveFixture;

#define ADS "C:\\GFILES\\KRO-SCAN.ADS"
// LHA gets this list on its standard input, and the fake tool copies that into the record. The LHA
// cases therefore expect the text right after the call line.
#define AD_LIST "AD1.TXT\r\nAD2.TXT\r\n"
// Both calls in the order they must happen: the listing first, while the ads are still in the
// archive, then the deletion. Nothing follows either line, so the test also proves that ARJ was
// fed nothing on its standard input.
#define ARJ_CALLS                                                                                  \
    "ARJ [l] [C:\\UP\\GAME.ARJ] [!" ADS "]\n"                                                      \
    "ARJ [d] [C:\\UP\\GAME.ARJ] [!" ADS "]\n"
#define ZIP_CALLS                                                                                  \
    "PKZIP [-vb] [C:\\UP\\GAME.ZIP] [@" ADS "]\n"                                                  \
    "PKZIP [-kd] [C:\\UP\\GAME.ZIP] [@" ADS "]\n"
#define ARJ_LINE IN_ACTION "  Removing BBS ads from GAME.ARJ        : "
#define ZIP_LINE IN_ACTION "  Removing BBS ads from GAME.ZIP        : "
#define LZH_LINE IN_ACTION "  Removing BBS ads from GAME.LZH        : "
#define ARC_LINE IN_ACTION "  Removing BBS ads from OLD.ARC         : "
#define FOUND_ADS "(*) Ad Removal\r\n<*> The following ads were removed\r\n"

// Listings as the archivers write them: a banner, the header, the
// separator under it, the entries, the footer and the totals.
const std::string arj_head = "ARJ32 v 3.10, Copyright (c) 1998-2004, ARJ Software Russia.\n\n"
                             "Processing archive: C:\\UP\\GAME.ARJ\n"
                             "Filename       Original Compressed Ratio DateTime modified "
                             "Attributes/GUA BPMGS\n"
                             "------------ ---------- ---------- ----- ----------------- "
                             "-------------- -----\n";
// The row of dashes ends the entries. The totals below it must not be counted, or ArjTwoEntries
// would report more than 2 ads.
const std::string arj_tail = "------------ ---------- ---------- -----\n"
                             "     2 files       2000       2000 1.000\n";
// What stands above the dashes is no entry either: ZipHeaderSeparatorFooterOnly lists just this
// and the tail, and expects no ads.
const std::string zip_head = "Searching ZIP: GAME.ZIP\n\n"
                             " Length  Method   Size  Ratio   Date    Time   Name\n"
                             " ------  ------   ----  -----   ----    ----   ----\n";
const std::string zip_tail = " ------          ------  ---            \n"
                             "    200             200   0%            2\n";
// 70 characters without the line feed; 50 characters.
const std::string arj_long_entry =
    "BBSAD.TXT           1200       1200 1.000 26-12-22 01:16:48 -rw-r--r--";
const std::string zip_short_entry = "    120  Stored    120   0%  12-22-26  01:16  AD.T";

// One row of the table: what is laid out before the step, how the archiver answers, and what must
// be found afterwards. `name` is copied into a 14-byte buffer, so it may have 13 characters at
// most; an 8.3 name needs 12.
struct AdCase {
    std::string title;
    std::string name;    // the upload in C:\UP
    bool ad_list;        // KRO-SCAN.ADS is there
    std::string tool;    // the fake archiver
    std::string listing; // what its listing prints (ARJ and ZIP)
    int delete_exit;     // its answer to the deletion
    int16_t result;      // what the step returns
    std::string screen;  // every byte the caller gets
    std::string log;     // the sysop log afterwards
    std::string record;  // how the tool was called, with what it read
    int16_t exit_status; // afterwards, from 0
    bool listing_left;   // KR-TEMP.LST is still in the work directory
    bool stale_listing;  // a KR-TEMP.LST lies in the work directory before
};

// GoogleTest prints a case through this operator, so a failure shows the title and not the bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const AdCase& c) {
    return out << c.title;
}

class RemoveAds : public ArchiveFixture, public ::testing::WithParamInterface<AdCase> {};

TEST_P(RemoveAds, ShowsLogsAndAnswers) {
    const AdCase& c = GetParam();
    make_file(up_host(c.name));
    if (c.ad_list) {
        make_file(host("GFILES/KRO-SCAN.ADS"), AD_LIST);
    }
    if (c.stale_listing) {
        // The old listing is well formed and holds one entry. If the step read it, STALE.TXT would
        // turn up in the log and the comparison below would fail.
        make_file(work_host("KR-TEMP.LST"),
                  zip_head + "   9  Stored  9  0%  STALE.TXT\n" + zip_tail);
    }
    make_file(host("listing.txt"), c.listing);
    const std::string listing = kro_test::shell_quote(host("listing.txt"));
    // The script answers a listing call (l for ARJ, -vb for PKZIP) with the prepared text and
    // exits 0 at once. Every other call falls through to the exit code added at the end, so
    // `delete_exit` reaches the deletion alone. LHA is called with d and gets that code too.
    fake_tool(c.tool, c.delete_exit, "case \"$1\" in l|-vb) cat " + listing + "; exit 0;; esac");
    char name[14] = {};
    std::strcpy(name, c.name.c_str());
    current_kind = classify_upload(name);
    EXPECT_EQ(remove_ads("C:\\UP", name, 0), c.result);
    EXPECT_EQ(screen(), c.screen);
    EXPECT_EQ(log(), c.log);
    EXPECT_EQ(record(), c.record);
    EXPECT_EQ(exit_status, c.exit_status);
    // The listing must be gone after a success but stay after a failed ARJ or PKZIP deletion, so
    // the file itself is looked for as well as the texts.
    EXPECT_EQ(kro_test::file_exists(work_host("KR-TEMP.LST")), c.listing_left);
}

// Two entries between the rows of dashes give the caller "2 ads removed" and the log one "<->"
// line for each, then the count. A deletion answered with 12 gives result 12, the log line "<12>",
// exit status 4 and a listing left behind. With no entry listed the deletion is called all the
// same, so the record still holds both calls. Without an ad list, or for a ZOO, EXE, GIF or other
// upload, the result is 0 and nothing is shown, logged or called.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveAds,
    ::testing::Values(
        AdCase{"ArjTwoEntries", "GAME.ARJ", true, "ARJ",
               arj_head + "AD1.TXT      1200\nAD2.TXT       800\n" + arj_tail, 0, 0,
               ARJ_LINE IN_PASS "2 ads removed\r\n",
               FOUND_ADS "<->   AD1.TXT      1200\n<->   AD2.TXT       800\n"
                         "<*> 2 ads removed\r\n \r\n",
               ARJ_CALLS, 0, false, false},
        AdCase{"ArjOneEntry", "GAME.ARJ", true, "ARJ", arj_head + "AD1.TXT      1200\n" + arj_tail,
               0, 0, ARJ_LINE IN_PASS "1 ad removed\r\n",
               FOUND_ADS "<->   AD1.TXT      1200\n<*> 1 ad removed\r\n \r\n", ARJ_CALLS, 0, false,
               false},
        // A long entry is cut to 58 characters and so loses its line feed.
        AdCase{"ArjSeventyCharacterLine", "GAME.ARJ", true, "ARJ",
               arj_head + arj_long_entry + "\n" + arj_tail, 0, 0,
               ARJ_LINE IN_PASS "1 ad removed\r\n",
               FOUND_ADS "<->   " + arj_long_entry.substr(0, 58) + "\r\n<*> 1 ad removed\r\n \r\n",
               ARJ_CALLS, 0, false, false},
        AdCase{"ArjNoHeaderMeansNoAds", "GAME.ARJ", true, "ARJ", "ARJ32 v 3.10\nno archive\n", 0, 0,
               ARJ_LINE IN_PASS "No ads exist!\r\n",
               "(*) Ad Removal\r\n(*) No ads were removed\r\n", ARJ_CALLS, 0, false, false},
        AdCase{"ZipTwoEntries", "GAME.ZIP", true, "PKZIP",
               zip_head +
                   "    120  Stored    120   0%  AD1.TXT\n    80  Stored     80   0%  AD2.TXT\n" +
                   zip_tail,
               0, 0, ZIP_LINE IN_PASS "2 ads removed\r\n",
               FOUND_ADS "<->     120  Stored    120   0%  AD1.TXT\n"
                         "<->     80  Stored     80   0%  AD2.TXT\n<*> 2 ads removed\r\n \r\n",
               ZIP_CALLS, 0, false, false},
        AdCase{"ZipHeaderSeparatorFooterOnly", "GAME.ZIP", true, "PKZIP", zip_head + zip_tail, 0, 0,
               ZIP_LINE IN_PASS "No ads exist!\r\n",
               "(*) Ad Removal\r\n(*) No ads were removed\r\n", ZIP_CALLS, 0, false, false},
        // A stale listing never speaks for this archiver.
        AdCase{"ZipOneEntryOverAStaleListing", "GAME.ZIP", true, "PKZIP",
               zip_head + "    120  Stored    120   0%  AD1.TXT\n" + zip_tail, 0, 0,
               ZIP_LINE IN_PASS "1 ad removed\r\n",
               FOUND_ADS "<->     120  Stored    120   0%  AD1.TXT\n<*> 1 ad removed\r\n \r\n",
               ZIP_CALLS, 0, false, true},
        AdCase{"ZipFiftyCharacterLine", "GAME.ZIP", true, "PKZIP",
               zip_head + zip_short_entry + "\n" + zip_tail, 0, 0,
               ZIP_LINE IN_PASS "1 ad removed\r\n",
               FOUND_ADS "<-> " + zip_short_entry + "\n<*> 1 ad removed\r\n \r\n", ZIP_CALLS, 0,
               false, false},
        // The listing stays for the clean-up when the deletion fails.
        AdCase{"ZipDeletionFails", "GAME.ZIP", true, "PKZIP",
               zip_head + "    120  Stored    120   0%  AD1.TXT\n" + zip_tail, 12, 12,
               ZIP_LINE IN_FAIL "Removal Failed!\r\n" IN_RESET, "<12> Error Removing Ads\r\n",
               ZIP_CALLS, 4, true, false},
        AdCase{"ArjDeletionFails", "GAME.ARJ", true, "ARJ", arj_head + arj_tail, 1, 1,
               ARJ_LINE IN_FAIL "Removal Failed!\r\n" IN_RESET, "<1> Error Removing Ads\r\n",
               ARJ_CALLS, 4, true, false},
        // No listing: the status line stays open, a listing found is not
        // theirs and is deleted unread.
        AdCase{"LzhRemoved", "GAME.LZH", true, "LHA", "", 0, 0, LZH_LINE IN_PASS,
               "(*) Ad Removal\r\n", "LHA [d] [C:\\UP\\GAME.LZH]\n" AD_LIST, 0, false, true},
        AdCase{"ArcRemoved", "OLD.ARC", true, "LHA", "", 0, 0, ARC_LINE IN_PASS,
               "(*) Ad Removal\r\n", "LHA [d] [C:\\UP\\OLD.ARC]\n" AD_LIST, 0, false, false},
        // The interpreter hands back LHA's own answer: a failure is one.
        AdCase{"LzhRemovalFails", "GAME.LZH", true, "LHA", "", 2, 2,
               LZH_LINE IN_FAIL "Removal Failed!\r\n" IN_RESET, "<2> Error Removing Ads\r\n",
               "LHA [d] [C:\\UP\\GAME.LZH]\n" AD_LIST, 4, false, false},
        AdCase{"NoAdList", "GAME.ZIP", false, "PKZIP", zip_head + zip_tail, 0, 0, "", "", "", 0,
               false, false},
        AdCase{"ZooHasNone", "GAME.ZOO", true, "ZOO", "", 0, 0, "", "", "", 0, false, false},
        AdCase{"ExeHasNone", "RUN.EXE", true, "LHA", "", 0, 0, "", "", "", 0, false, false},
        AdCase{"GifHasNone", "PIC.GIF", true, "LHA", "", 0, 0, "", "", "", 0, false, false},
        AdCase{"OtherHasNone", "READ.ME", true, "LHA", "", 0, 0, "", "", "", 0, false, false}));

TEST_F(ArchiveFixture, AdRemovalSkipsAMissingUpload) {
    make_file(host("GFILES/KRO-SCAN.ADS"), AD_LIST);
    fake_tool("ARJ", 0);
    char name[] = "GAME.ARJ";
    current_kind = classify_upload(name);
    // The ad list and the archiver are both there, so only the missing upload can keep the step
    // silent. It counts as nothing to do: the answer is 0.
    EXPECT_EQ(remove_ads("C:\\UP", name, 0), 0);
    EXPECT_EQ(screen(), "");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(record(), "");
}

TEST_F(ArchiveFixture, AdRemovalRefusesAPathThatDoesNotFit) {
    make_file(host("GFILES/KRO-SCAN.ADS"), AD_LIST);
    fake_tool("ARJ", 0);
    // The directory has 253 characters; a backslash and GAME.ARJ make it 262. No such upload
    // exists, yet the step reports a failure here instead of staying silent as in the test above.
    // The empty record shows that the refusal comes before the archiver is called.
    const std::string directory = "C:\\" + std::string(250, 'D');
    char name[] = "GAME.ARJ";
    current_kind = classify_upload(name);
    EXPECT_EQ(remove_ads(directory.c_str(), name, 0), result_refused);
    EXPECT_EQ(screen(), ARJ_LINE IN_FAIL "Removal Failed!\r\n" IN_RESET);
    EXPECT_EQ(log(), "Path too long: GAME.ARJ\r\n<255> Error Removing Ads\r\n");
    EXPECT_EQ(record(), "");
    EXPECT_EQ(exit_status, exit_ad_removal);
}

} // namespace
