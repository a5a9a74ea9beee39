#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "archive/integrity_test.h"
#include "archive/run_state.h"
#include "host/result_codes.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/step_texts.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_test::ArchiveFixture;
using archive_test::without_sgr;

struct TestCase {
    const char* title;
    const char* name;    // the upload in C:\UP
    bool exists;         // the upload is there
    uint8_t nested;      // layout of the status line
    const char* tool;    // the fake archiver put on PATH, or null for none
    int tool_exit;       // what it answers
    int16_t result;      // what the step returns
    const char* screen;  // every byte the caller gets
    const char* log;     // the sysop log afterwards
    const char* record;  // how the tool was called
    int16_t exit_status; // afterwards, from 0
};

std::ostream& operator<<(std::ostream& out, const TestCase& c) {
    return out << c.title;
}

class IntegrityTest : public ArchiveFixture, public ::testing::WithParamInterface<TestCase> {};

TEST_P(IntegrityTest, ShowsLogsAndAnswers) {
    const TestCase& c = GetParam();
    if (c.exists) {
        make_file(up_host(c.name));
    }
    if (c.tool != nullptr) {
        fake_tool(c.tool, c.tool_exit);
    }
    char name[14] = {};
    std::strcpy(name, c.name);
    current_kind = classify_upload(name);
    EXPECT_EQ(test_integrity("C:\\UP", name, c.nested), c.result);
    EXPECT_EQ(screen(), c.screen);
    EXPECT_EQ(log(), c.log);
    EXPECT_EQ(record(), c.record);
    EXPECT_EQ(exit_status, c.exit_status);
    // The local console shows the same text, without the caller's colour
    // sequences (it is no terminal here).
    EXPECT_EQ(console_text(), without_sgr(c.screen));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntegrityTest,
    ::testing::Values(
        TestCase{"ZipPassesAtTopLevel", "FILE.ZIP", true, 0, "PKUNZIP", 0, 0,
                 IN_ACTION "  Testing FILE.ZIP for CRC errors       : " IN_PASS "Passed!\r\n",
                 "(*) Passed Crc\r\n", "PKUNZIP [-t] [C:\\UP\\FILE.ZIP]\n", 0},
        TestCase{"ZipPassesNested", "FILE.ZIP", true, 1, "PKUNZIP", 0, 0,
                 IN_ACTION "    Testing FILE.ZIP for CRC errors     : " IN_PASS "Passed!\r\n",
                 "(*) Passed Crc\r\n", "PKUNZIP [-t] [C:\\UP\\FILE.ZIP]\n", 0},
        TestCase{"ZipFails", "FILE.ZIP", true, 0, "PKUNZIP", 3, 3,
                 IN_ACTION "  Testing FILE.ZIP for CRC errors       : " IN_FAIL
                           "FAILED!\r\n" IN_RESET,
                 "<3> Failed Crc\r\n", "PKUNZIP [-t] [C:\\UP\\FILE.ZIP]\n", 1},
        TestCase{"ArjPasses", "GAME.ARJ", true, 0, "ARJ", 0, 0,
                 IN_ACTION "  Testing GAME.ARJ for CRC errors       : " IN_PASS "Passed!\r\n",
                 "(*) Passed Crc\r\n", "ARJ [T] [C:\\UP\\GAME.ARJ]\n", 0},
        TestCase{"ArjFailsNested", "GAME.ARJ", true, 1, "ARJ", 11, 11,
                 IN_ACTION "    Testing GAME.ARJ for CRC errors     : " IN_FAIL
                           "FAILED!\r\n" IN_RESET,
                 "<11> Failed Crc\r\n", "ARJ [T] [C:\\UP\\GAME.ARJ]\n", 1},
        TestCase{"LzhPasses", "GAME.LZH", true, 0, "LHA", 0, 0,
                 IN_ACTION "  Testing GAME.LZH for CRC errors       : " IN_PASS "Passed!\r\n",
                 "(*) Passed Crc\r\n", "LHA [t] [C:\\UP\\GAME.LZH]\n", 0},
        TestCase{"ZooFails", "GAME.ZOO", true, 0, "ZOO", 1, 1,
                 IN_ACTION "  Testing GAME.ZOO for CRC errors       : " IN_FAIL
                           "FAILED!\r\n" IN_RESET,
                 "<1> Failed Crc\r\n", "ZOO [-test] [C:\\UP\\GAME.ZOO]\n", 1},
        TestCase{"MissingZipIsSilent", "FILE.ZIP", false, 0, "PKUNZIP", 0, -1, "", "", "", 0},
        TestCase{"ArchiverNotFound", "FILE.ZIP", true, 0, nullptr, 0, -1,
                 IN_ACTION "  Testing FILE.ZIP for CRC errors       : " IN_FAIL
                           "FAILED!\r\n" IN_RESET,
                 NOT_FOUND("PKUNZIP") "<-1> Failed Crc\r\n", "", 1},
        TestCase{"GifHasNoTest", "PIC.GIF", true, 0, "PKUNZIP", 0, 0, "", "", "", 0},
        TestCase{"ExeHasNoTest", "RUN.EXE", true, 0, "PKUNZIP", 0, 0, "", "", "", 0},
        TestCase{"MissingGifIsMissing", "PIC.GIF", false, 0, nullptr, 0, -1, "", "", "", 0},
        TestCase{"ArcIsNeverTested", "OLD.ARC", true, 0, "LHA", 0, 0, "", "", "", 0}));

// A passing test leaves the pass colour set; a failing one resets it.
TEST_F(ArchiveFixture, IntegrityFailureKeepsALaterPassFromClearingTheStatus) {
    make_file(up_host("A.ZIP"));
    fake_tool_cases("PKUNZIP", "*A.ZIP*) exit 2;;");
    make_file(up_host("B.ZIP"));
    char a[] = "A.ZIP";
    char b[] = "B.ZIP";
    current_kind = classify_upload(a);
    EXPECT_EQ(test_integrity("C:\\UP", a, 0), 2);
    exit_status = exit_comment; // an earlier failure is overwritten ...
    EXPECT_EQ(test_integrity("C:\\UP", a, 0), 2);
    EXPECT_EQ(exit_status, exit_session_or_test);
    current_kind = classify_upload(b);
    EXPECT_EQ(test_integrity("C:\\UP", b, 0), 0); // ... and a pass resets nothing
    EXPECT_EQ(exit_status, exit_session_or_test);
}

// A path that does not fit is never cut into another: the step fails as
// the runner refuses a line, and no tool runs.
TEST_F(ArchiveFixture, IntegrityRefusesAPathThatDoesNotFit) {
    fake_tool("PKUNZIP", 0);
    const std::string directory = "C:\\" + std::string(250, 'D');
    char name[] = "FILE.ZIP";
    current_kind = classify_upload(name);
    EXPECT_EQ(test_integrity(directory.c_str(), name, 0), result_refused);
    EXPECT_EQ(screen(), IN_ACTION "  Testing FILE.ZIP for CRC errors       : " IN_FAIL
                                  "FAILED!\r\n" IN_RESET);
    EXPECT_EQ(log(), "Path too long: FILE.ZIP\r\n<255> Failed Crc\r\n");
    EXPECT_EQ(record(), "");
    EXPECT_EQ(exit_status, exit_session_or_test);
}

// An upload named without a directory lies in the current directory, not
// in the root: the tool gets the name alone.
TEST_F(ArchiveFixture, IntegrityOfAnUploadInTheCurrentDirectory) {
    make_file(up_host("FILE.ZIP"));
    fake_tool("PKUNZIP", 0);
    const std::string up = host("UP");
    const std::string record_path = host("record.txt");
    EXPECT_EXIT(
        {
            if (::chdir(up.c_str()) != 0) {
                std::_Exit(2);
            }
            char name[] = "FILE.ZIP";
            current_kind = classify_upload(name);
            const int16_t result = test_integrity("", name, 0);
            const bool called = kro_test::read_file(record_path) == "PKUNZIP [-t] [FILE.ZIP]\n";
            std::_Exit(result == 0 && called ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
