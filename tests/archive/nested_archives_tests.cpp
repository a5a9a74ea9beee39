#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/nested_archives.h"
#include "archive/run_state.h"
#include "protocol/work_state_names.h"
#include "session/settings_record.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/step_texts.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_test::ArchiveFixture;

#define SEARCHING IN_INFO "  Searching For Nested Archives         : "
#define MORE IN_INFO "  Searching For More Nested Archives    : "
#define NONE "None found \r\n"
#define SCAN_WORK "SCAN [/NOMEM] [/NOPAUSE] [/NOBREAK] [C:\\WORK\\*.*]\n"

class NestedArchives : public ArchiveFixture {
  protected:
    // The host names left in the work directory, sorted.
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        // The state directory is the adapters' and the scan's, not a file
        // of the upload.
        for (const auto& entry : std::filesystem::directory_iterator(host("WORK"))) {
            if (entry.path().filename() != protocol::work_state_name) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void make_read_only(const std::string& host_path) const {
        ASSERT_EQ(::chmod(host_path.c_str(), 0444), 0);
    }
};

using Names = std::vector<std::string>;

TEST_F(NestedArchives, TextDeletedSilentlyInnerZipTestedScannedAndDeleted) {
    make_file(work_host("README.TXT"));
    make_file(work_host("INNER.ZIP"));
    fake_tool("PKUNZIP", 0);
    fake_tool("SCAN", 0);
    EXPECT_EQ(search_nested_archives(), 0);
    EXPECT_EQ(screen(), SEARCHING
              "Found INNER.ZIP   \r\n" IN_ACTION
              "    Testing INNER.ZIP for CRC errors    : " IN_PASS "Passed!\r\n" IN_ACTION
              "    Scanning INNER.ZIP for viruses      : " IN_PASS "Passed!\r\n" MORE NONE);
    EXPECT_EQ(log(), "Nested Archive Found!\n\rVerifing -> INNER.ZIP\n\r"
                     "(*) Passed Crc\r\n(*) Passed Virus Scan\r\n");
    EXPECT_EQ(record(), "PKUNZIP [-t] [C:\\WORK\\INNER.ZIP]\n"
                        "PKUNZIP [-o] [C:\\WORK\\INNER.ZIP] [C:\\WORK\\]\n" SCAN_WORK);
    EXPECT_EQ(left(), Names{});
    EXPECT_EQ(current_kind, UploadKind::other); // README.TXT came last
    EXPECT_EQ(exit_status, exit_ok);
}

// The search stops at the failed archive: it and every file not yet met
// stay behind for the clean-up, and "None found" stands on its own line.
TEST_F(NestedArchives, FailingNestedZipStopsTheSearch) {
    make_file(work_host("AAA.TXT"));
    make_file(work_host("BAD.ZIP"));
    make_file(work_host("ZZZ.TXT"));
    fake_tool("PKUNZIP", 1);
    fake_tool("SCAN", 0);
    EXPECT_EQ(search_nested_archives(), 1);
    EXPECT_EQ(screen(), SEARCHING "Found BAD.ZIP     \r\n" IN_ACTION
                                  "    Testing BAD.ZIP for CRC errors      : " IN_FAIL
                                  "FAILED!\r\n" IN_RESET NONE);
    EXPECT_EQ(log(), "Nested Archive Found!\n\rVerifing -> BAD.ZIP\n\r<1> Failed Crc\r\n");
    EXPECT_EQ(record(), "PKUNZIP [-t] [C:\\WORK\\BAD.ZIP]\n");
    EXPECT_EQ(left(), (Names{"BAD.ZIP", "ZZZ.TXT"}));
    EXPECT_EQ(exit_status, exit_session_or_test);
    clean_work_dir();
    EXPECT_EQ(left(), Names{});
}

// A failed virus scan of a nested archive fails the upload too.
TEST_F(NestedArchives, NestedVirusStopsTheSearch) {
    make_file(work_host("INNER.ARJ"));
    make_file(work_host("ZZZ.TXT"));
    fake_tool("ARJ", 0);
    fake_tool("SCAN", 1);
    EXPECT_EQ(search_nested_archives(), 1);
    EXPECT_EQ(screen(), SEARCHING
              "Found INNER.ARJ   \r\n" IN_ACTION
              "    Testing INNER.ARJ for CRC errors    : " IN_PASS "Passed!\r\n" IN_ACTION
              "    Scanning INNER.ARJ for viruses      : " IN_FAIL "FAILED!\r\n" IN_RESET NONE);
    EXPECT_EQ(left(), (Names{"INNER.ARJ", "ZZZ.TXT"}));
    EXPECT_EQ(exit_status, exit_virus_scan);
}

// Members that are not archives (ARC and EXE among them: the scan of the
// work directory covered them) are deleted unexamined, read-only and
// hidden ones too.
TEST_F(NestedArchives, ReadOnlyHiddenAndOtherMembersAreDeleted) {
    make_file(work_host(".hidden"));
    make_read_only(work_host(".hidden"));
    make_file(work_host("LOCKED.TXT"));
    make_read_only(work_host("LOCKED.TXT"));
    make_file(work_host("OLD.ARC"));
    make_file(work_host("RUN.EXE"));
    fake_tool("LHA", 0);
    fake_tool("SCAN", 0);
    EXPECT_EQ(search_nested_archives(), 0);
    EXPECT_EQ(screen(), SEARCHING NONE);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(record(), "");
    EXPECT_EQ(left(), Names{});
}

// -1 (the tool could not be had) passes the archive over; the next one's
// own failure stops the search.
TEST_F(NestedArchives, ScanNotStartableForTheFirstThenTheSecondFailsItsTest) {
    make_file(work_host("FIRST.ZIP"));
    make_file(work_host("SECOND.ZIP"));
    fake_tool_cases("PKUNZIP", "*-t*SECOND.ZIP*) exit 3;;");
    EXPECT_EQ(search_nested_archives(), 1);
    EXPECT_EQ(screen(), SEARCHING
              "Found FIRST.ZIP   \r\n" IN_ACTION
              "    Testing FIRST.ZIP for CRC errors    : " IN_PASS "Passed!\r\n" IN_ACTION
              "    Scanning FIRST.ZIP for viruses      : " IN_FAIL "FAILED!\r\n" IN_RESET MORE
              "Found SECOND.ZIP  \r\n" IN_ACTION
              "    Testing SECOND.ZIP for CRC errors   : " IN_FAIL "FAILED!\r\n" IN_RESET NONE);
    EXPECT_EQ(log(),
              "Nested Archive Found!\n\rVerifing -> FIRST.ZIP\n\r(*) Passed Crc\r\n" NOT_FOUND(
                  "SCAN") "<!> FAILED Virus Scan\r\n"
                          "    SCAN.EXE returned an error code of -1\r\n"
                          "Nested Archive Found!\n\rVerifing -> SECOND.ZIP\n\r"
                          "<3> Failed Crc\r\n");
    EXPECT_EQ(left(), Names{"SECOND.ZIP"});
    EXPECT_EQ(exit_status, exit_session_or_test);
}

// An archive inside a nested archive is extracted into the same directory
// during the pass and tested when the search reaches it, even when its
// name sorts before the place the search had reached.
TEST_F(NestedArchives, AnArchiveExtractedDuringThePassIsExaminedToo) {
    make_file(work_host("INNER.ZIP"));
    fake_tool_cases("PKUNZIP", "*-o*) : > \"$WORK/DEEP.ARJ\";;");
    fake_tool("ARJ", 0);
    fake_tool("SCAN", 0);
    EXPECT_EQ(search_nested_archives(), 0);
    const std::string shown = screen();
    EXPECT_NE(
        shown.find("Found DEEP.ARJ    \r\n" IN_ACTION "    Testing DEEP.ARJ for CRC errors     : "),
        std::string::npos);
    EXPECT_EQ(record(), "PKUNZIP [-t] [C:\\WORK\\INNER.ZIP]\n"
                        "PKUNZIP [-o] [C:\\WORK\\INNER.ZIP] [C:\\WORK\\]\n" SCAN_WORK
                        "ARJ [T] [C:\\WORK\\DEEP.ARJ]\n"
                        "ARJ [e] [-y] [C:\\WORK\\DEEP.ARJ] [C:\\WORK\\]\n" SCAN_WORK);
    EXPECT_EQ(left(), Names{});
}

TEST_F(NestedArchives, EmptyOrMissingWorkDirectoryFindsNone) {
    EXPECT_EQ(search_nested_archives(), 0);
    EXPECT_EQ(screen(), SEARCHING NONE);
    std::strcpy(work_dir, "C:\\NOWHERE");
    EXPECT_EQ(search_nested_archives(), 0);
    EXPECT_EQ(screen(), SEARCHING NONE);
    clean_work_dir();
    EXPECT_EQ(log(), "");
}

TEST_F(NestedArchives, CleanUpEmptiesTheWorkDirectoryButLeavesDirectories) {
    make_file(work_host("A.ZIP"));
    make_file(work_host(".hidden"));
    make_read_only(work_host(".hidden"));
    make_file(work_host("RO.TXT"));
    make_read_only(work_host("RO.TXT"));
    kro_test::make_directory(work_host("SUB"));
    make_file(work_host("SUB/KEEP.TXT"));
    clean_work_dir();
    EXPECT_EQ(left(), Names{"SUB"});
    EXPECT_TRUE(kro_test::file_exists(work_host("SUB/KEEP.TXT")));
    EXPECT_EQ(screen(), "");
    EXPECT_EQ(log(), "");
}

// With no work directory named, the pattern would be the current
// directory, the board's own files: nothing is searched or deleted.
TEST_F(NestedArchives, NoWorkDirectoryNeverTouchesTheCurrentDirectory) {
    kro_test::make_directory(host("BOARD"));
    make_file(host("BOARD/CHAIN.TXT"));
    make_file(host("BOARD/OTHER.ZIP"));
    const std::string board = host("BOARD");
    EXPECT_EXIT(
        {
            if (::chdir(board.c_str()) != 0) {
                std::_Exit(2);
            }
            work_dir[0] = '\0';
            clean_work_dir();
            search_nested_archives();
            std::_Exit(::access("CHAIN.TXT", F_OK) == 0 && ::access("OTHER.ZIP", F_OK) == 0 ? 0
                                                                                            : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
