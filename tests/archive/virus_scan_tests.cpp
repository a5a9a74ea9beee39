#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "archive/integrity_test.h"
#include "archive/run_state.h"
#include "archive/virus_scan.h"
#include "host/result_codes.h"
#include "session/settings_record.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/step_texts.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_test::ArchiveFixture;

#define ZIP_LINE IN_ACTION "  Scanning FILE.ZIP for viruses         : "
#define ZIP_CALLS                                                                                  \
    "PKUNZIP [-o] [C:\\UP\\FILE.ZIP] [C:\\WORK\\]\n"                                               \
    "SCAN [/NOMEM] [/NOPAUSE] [/NOBREAK] [C:\\WORK\\*.*]\n"
#define FAILED_SCAN(code)                                                                          \
    "<!> FAILED Virus Scan\r\n    SCAN.EXE returned an error code of " code "\r\n"

struct ScanCase {
    const char* title;
    const char* name;    // the upload in C:\UP
    bool exists;         // the upload is there
    uint8_t nested;      // layout of the status line
    int extract_exit;    // the archiver's answer to the extraction, -1: not on PATH
    int scan_exit;       // SCAN's answer, -1: not on PATH
    int16_t result;      // what the step returns
    const char* screen;  // every byte the caller gets
    const char* log;     // the sysop log afterwards
    const char* record;  // how the tools were called
    int16_t exit_status; // afterwards, from 0
};

std::ostream& operator<<(std::ostream& out, const ScanCase& c) {
    return out << c.title;
}

class VirusScan : public ArchiveFixture, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(VirusScan, ShowsLogsAndAnswers) {
    const ScanCase& c = GetParam();
    if (c.exists) {
        make_file(up_host(c.name));
    }
    // Every archiver extracts one member, so the scan has something to see.
    if (c.extract_exit >= 0) {
        for (const char* tool : {"ARJ", "PKUNZIP", "LHA", "ZOO"}) {
            fake_tool(tool, c.extract_exit, ": > \"$WORK/MEMBER.TXT\"");
        }
    }
    if (c.scan_exit >= 0) {
        fake_tool("SCAN", c.scan_exit);
    }
    char name[14] = {};
    std::strcpy(name, c.name);
    current_kind = classify_upload(name);
    EXPECT_EQ(scan_upload("C:\\UP", name, c.nested), c.result);
    EXPECT_EQ(screen(), c.screen);
    EXPECT_EQ(log(), c.log);
    EXPECT_EQ(record(), c.record);
    EXPECT_EQ(exit_status, c.exit_status);
    const bool extracted = kro_test::file_exists(work_host("MEMBER.TXT"));
    EXPECT_EQ(extracted, std::string(c.record).find("[C:\\WORK\\]") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VirusScan,
    ::testing::Values(
        ScanCase{"ZipPasses", "FILE.ZIP", true, 0, 0, 0, 0, ZIP_LINE IN_PASS "Passed!\r\n",
                 "(*) Passed Virus Scan\r\n", ZIP_CALLS, 0},
        ScanCase{"ZipNestedPasses", "FILE.ZIP", true, 1, 0, 0, 0,
                 IN_ACTION "    Scanning FILE.ZIP for viruses       : " IN_PASS "Passed!\r\n",
                 "(*) Passed Virus Scan\r\n", ZIP_CALLS, 0},
        // The archiver's exit code is not looked at: SCAN alone decides.
        ScanCase{"ZipExtractionFailsScanPasses", "FILE.ZIP", true, 0, 9, 0, 0,
                 ZIP_LINE IN_PASS "Passed!\r\n", "(*) Passed Virus Scan\r\n", ZIP_CALLS, 0},
        // An extractor that never ran left nothing to scan: no pass.
        ScanCase{"ZipExtractorNotFoundFailsTheScan", "FILE.ZIP", true, 0, -1, 0, -1,
                 ZIP_LINE IN_FAIL "FAILED!\r\n" IN_RESET,
                 NOT_FOUND("PKUNZIP") "<!> FAILED Virus Scan\r\n"
                                      "    The archive was not extracted: error code -1\r\n",
                 "", 2},
        ScanCase{"Scan1VirusDetected", "FILE.ZIP", true, 0, 0, 1, 1,
                 ZIP_LINE IN_FAIL "FAILED!\r\n" IN_RESET,
                 FAILED_SCAN("1") "      Virus Detected!!\r\n", ZIP_CALLS, 2},
        ScanCase{"Scan2AbnormalEnd", "FILE.ZIP", true, 0, 0, 2, 2,
                 ZIP_LINE IN_FAIL "FAILED!\r\n" IN_RESET,
                 FAILED_SCAN("2") "      Abnormal program termination\r\n"
                                  "      Most likely a memory problem\r\n",
                 ZIP_CALLS, 2},
        ScanCase{"Scan3Uncertified", "FILE.ZIP", true, 0, 0, 3, 3,
                 ZIP_LINE IN_FAIL "FAILED!\r\n" IN_RESET,
                 FAILED_SCAN("3") "      Uncertified file\r\n", ZIP_CALLS, 2},
        ScanCase{"Scan7NoExplanation", "FILE.ZIP", true, 0, 0, 7, 7,
                 ZIP_LINE IN_FAIL "FAILED!\r\n" IN_RESET, FAILED_SCAN("7"), ZIP_CALLS, 2},
        ScanCase{"ScanNotFound", "FILE.ZIP", true, 0, 0, -1, -1,
                 ZIP_LINE IN_FAIL "FAILED!\r\n" IN_RESET, NOT_FOUND("SCAN") FAILED_SCAN("-1"),
                 "PKUNZIP [-o] [C:\\UP\\FILE.ZIP] [C:\\WORK\\]\n", 2},
        ScanCase{"ArjExtractsThenScans", "GAME.ARJ", true, 0, 0, 0, 0,
                 IN_ACTION "  Scanning GAME.ARJ for viruses         : " IN_PASS "Passed!\r\n",
                 "(*) Passed Virus Scan\r\n",
                 "ARJ [e] [-y] [C:\\UP\\GAME.ARJ] [C:\\WORK\\]\n"
                 "SCAN [/NOMEM] [/NOPAUSE] [/NOBREAK] [C:\\WORK\\*.*]\n",
                 0},
        ScanCase{"LzhExtractsThenScans", "GAME.LZH", true, 0, 0, 0, 0,
                 IN_ACTION "  Scanning GAME.LZH for viruses         : " IN_PASS "Passed!\r\n",
                 "(*) Passed Virus Scan\r\n",
                 "LHA [e] [C:\\UP\\GAME.LZH] [C:\\WORK\\]\n"
                 "SCAN [/NOMEM] [/NOPAUSE] [/NOBREAK] [C:\\WORK\\*.*]\n",
                 0},
        ScanCase{"ZooExtractsThenScans", "GAME.ZOO", true, 0, 0, 0, 0,
                 IN_ACTION "  Scanning GAME.ZOO for viruses         : " IN_PASS "Passed!\r\n",
                 "(*) Passed Virus Scan\r\n",
                 "ZOO [-e] [C:\\UP\\GAME.ZOO] [C:\\WORK\\]\n"
                 "SCAN [/NOMEM] [/NOPAUSE] [/NOBREAK] [C:\\WORK\\*.*]\n",
                 0},
        // Program files are scanned where they lie; nothing is extracted.
        ScanCase{"ExeScannedInPlace", "GAME.EXE", true, 0, 0, 0, 0,
                 IN_ACTION "  Scanning GAME.EXE for viruses         : " IN_PASS "Passed!\r\n",
                 "(*) Passed Virus Scan\r\n",
                 "SCAN [/NOMEM] [/NOPAUSE] [/NOBREAK] [C:\\UP\\GAME.EXE]\n", 0},
        ScanCase{"ComVirusDetected", "RUN.COM", true, 0, 0, 1, 1,
                 IN_ACTION "  Scanning RUN.COM for viruses          : " IN_FAIL
                           "FAILED!\r\n" IN_RESET,
                 FAILED_SCAN("1") "      Virus Detected!!\r\n",
                 "SCAN [/NOMEM] [/NOPAUSE] [/NOBREAK] [C:\\UP\\RUN.COM]\n", 2},
        ScanCase{"GifSkipped", "PIC.GIF", true, 0, 0, 0, 0,
                 IN_ACTION "  Scanning PIC.GIF for viruses          : " IN_PASS "Skipped!\r\n",
                 "(*) Skipped Virus Scan\r\n", "", 0},
        ScanCase{"TextSkippedNested", "README.TXT", true, 1, 0, 0, 0,
                 IN_ACTION "    Scanning README.TXT for viruses     : " IN_PASS "Skipped!\r\n",
                 "(*) Skipped Virus Scan\r\n", "", 0},
        ScanCase{"MissingZipIsSilent", "FILE.ZIP", false, 0, 0, 0, -1, "", "", "", 0},
        ScanCase{"MissingGifIsSilent", "PIC.GIF", false, 0, 0, 0, -1, "", "", "", 0},
        // No existence test at all for ARC: absent or present, nothing.
        ScanCase{"ArcWithNoFile", "OLD.ARC", false, 0, 0, 0, 0, "", "", "", 0},
        ScanCase{"ArcPresent", "OLD.ARC", true, 0, 0, 0, 0, "", "", "", 0}));

// A directory is no upload: named without a separator (DOS's existence
// test finds a directory) or with nothing behind the last one, the scan
// finds nothing to judge and says nothing, instead of "Skipped!" for a
// file that is not there.
struct DirectoryCase {
    const char* label;
    const char* directory; // the upload's directory
    const char* name;      // its name: a directory of C:\UP, or nothing
};

std::ostream& operator<<(std::ostream& out, const DirectoryCase& c) {
    return out << c.label;
}

class ScanOfADirectory : public ArchiveFixture,
                         public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(ScanOfADirectory, IsMissingAndSilent) {
    const DirectoryCase& c = GetParam();
    kro_test::make_directory(up_host("PIC.GIF"));
    kro_test::make_directory(up_host("GAME.ZIP"));
    kro_test::make_directory(up_host("SUB"));
    fake_tool("SCAN", 0);
    fake_tool("PKUNZIP", 0);
    char name[14] = {};
    std::strcpy(name, c.name);
    current_kind = classify_upload(name);
    EXPECT_EQ(test_integrity(c.directory, name, 0), result_missing);
    EXPECT_EQ(scan_upload(c.directory, name, 0), result_missing);
    EXPECT_EQ(screen(), "");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(record(), "");
    EXPECT_EQ(exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanOfADirectory,
                         ::testing::Values(DirectoryCase{"skipped_kind", "C:\\UP", "PIC.GIF"},
                                           DirectoryCase{"archive_kind", "C:\\UP", "GAME.ZIP"},
                                           DirectoryCase{"other_kind", "C:\\UP", "SUB"},
                                           DirectoryCase{"empty_name", "C:\\UP", ""},
                                           DirectoryCase{"empty_name_below", "C:\\UP\\SUB", ""}),
                         [](const ::testing::TestParamInfo<DirectoryCase>& info) {
                             return info.param.label;
                         });

TEST_F(ArchiveFixture, ScanRefusesAPathThatDoesNotFit) {
    fake_tool("SCAN", 0);
    fake_tool("PKUNZIP", 0);
    const std::string directory = "C:\\" + std::string(250, 'D');
    char name[] = "FILE.ZIP";
    current_kind = classify_upload(name);
    EXPECT_EQ(scan_upload(directory.c_str(), name, 0), result_refused);
    EXPECT_EQ(screen(), ZIP_LINE IN_FAIL "FAILED!\r\n" IN_RESET);
    EXPECT_EQ(log(), "Path too long: FILE.ZIP\r\n" FAILED_SCAN("255"));
    EXPECT_EQ(record(), "");
    EXPECT_EQ(exit_status, exit_virus_scan);
}

// Without a work directory an archive cannot be extracted: it fails rather
// than being reported clean after a scan of nothing.
TEST_F(ArchiveFixture, ScanWithoutAWorkDirectoryFails) {
    fake_tool("SCAN", 0);
    fake_tool("PKUNZIP", 0);
    make_file(up_host("FILE.ZIP"));
    work_dir[0] = '\0';
    char name[] = "FILE.ZIP";
    current_kind = classify_upload(name);
    EXPECT_EQ(scan_upload("C:\\UP", name, 0), result_refused);
    EXPECT_EQ(screen(), ZIP_LINE IN_FAIL "FAILED!\r\n" IN_RESET);
    EXPECT_EQ(log(), "Command line too long: PKUNZIP\r\n" FAILED_SCAN("255"));
    EXPECT_EQ(record(), "");
}

// An extractor that a signal ended left nothing, or not all, to scan: the
// upload is not called clean, and SCAN does not run on what is there.
TEST_F(ArchiveFixture, ExtractionEndedByASignalFailsTheScan) {
    make_file(up_host("FILE.ZIP"));
    fake_tool("PKUNZIP", 0, ": > \"$WORK/MEMBER.TXT\"; kill -KILL $$");
    fake_tool("SCAN", 0);
    char name[14] = "FILE.ZIP";
    current_kind = classify_upload(name);
    const int16_t result = scan_upload("C:\\UP", name, 0);
    EXPECT_EQ(result, 0x0200 | 9); // termination by a signal, signal 9
    EXPECT_EQ(screen(), ZIP_LINE IN_FAIL "FAILED!\r\n" IN_RESET);
    EXPECT_EQ(log(), "<!> FAILED Virus Scan\r\n"
                     "    The archive was not extracted: error code 521\r\n");
    EXPECT_EQ(record(), "PKUNZIP [-o] [C:\\UP\\FILE.ZIP] [C:\\WORK\\]\n");
    EXPECT_EQ(exit_status, 2);
}

} // namespace
