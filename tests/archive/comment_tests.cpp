/*
 * Runs the step that puts the board's comment into an upload and compares the caller's bytes, the
 * sysop log, the archiver call and the exit status with fixed texts. A table drives one
 * parameterised test over the archive kinds and failures. Separate tests cover a path that is too
 * long and an empty log directory, the latter in a child process because it changes the current
 * directory. Each run sets the upload's kind from its name first, as the step does not get it as
 * an argument.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "archive/comment.h"
#include "archive/run_state.h"
#include "host/result_codes.h"
#include "session/session_file.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/step_texts.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_test::ArchiveFixture;

#define CMT "C:\\GFILES\\KRO-SCAN.CMT"
#define COMMENT_TEXT "Uploaded to the Board\r\n"

// One row of the table: what is laid out, how the archiver answers, and what must be found
// afterwards. `name` goes into a 14-byte buffer, so 13 characters are the most it may have.
struct CommentCase {
    const char* title;
    const char* name;    // the upload in C:\UP
    bool exists;         // the upload is there
    bool comment_file;   // KRO-SCAN.CMT is there
    const char* tool;    // the fake archiver, or null for none on PATH
    int tool_exit;       // what it answers
    int16_t result;      // what the step returns
    const char* screen;  // every byte the caller gets
    const char* log;     // the sysop log afterwards
    const char* record;  // how the tool was called, with what it read
    int16_t exit_status; // afterwards, from 0
};

std::ostream& operator<<(std::ostream& out, const CommentCase& c) {
    return out << c.title;
}

class StampComment : public ArchiveFixture, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(StampComment, ShowsLogsAndAnswers) {
    const CommentCase& c = GetParam();
    if (c.exists) {
        make_file(up_host(c.name));
    }
    if (c.comment_file) {
        make_file(host("GFILES/KRO-SCAN.CMT"), COMMENT_TEXT);
    }
    // With no tool planted the archiver cannot be started. ArjNotFound expects -1 for that, apart
    // from any exit code a tool gives.
    if (c.tool != nullptr) {
        fake_tool(c.tool, c.tool_exit);
    }
    char name[14] = {};
    std::strcpy(name, c.name);
    current_kind = classify_upload(name);
    EXPECT_EQ(stamp_comment("C:\\UP", name, 0), c.result);
    EXPECT_EQ(screen(), c.screen);
    EXPECT_EQ(log(), c.log);
    // An empty record means that no archiver ran, which an untouched screen and log alone would
    // not prove.
    EXPECT_EQ(record(), c.record);
    EXPECT_EQ(exit_status, c.exit_status);
}

#define ARJ_LINE IN_ACTION "  Adding BBS comment to GAME.ARJ        : "
#define ZIP_LINE IN_ACTION "  Adding BBS comment to GAME.ZIP        : "

// ARJ is given the comment file by name after -z, so its record is the call line alone; PKZIP's
// record goes on with the comment text. When PKZIP answers 4, the result is 4, the log says "<4>"
// and the exit status is 3. With no comment file, no upload, or a kind that takes no comment, the
// result is 0 and nothing is shown, logged or called, although an archiver is there to be run.
INSTANTIATE_TEST_SUITE_P(
    Cases, StampComment,
    ::testing::Values(
        CommentCase{"ArjAdded", "GAME.ARJ", true, true, "ARJ", 0, 0,
                    ARJ_LINE IN_PASS "Comment Added!\r\n", "(*) Comment Added\r\n",
                    "ARJ [C] [-z" CMT "] [C:\\UP\\GAME.ARJ]\n", 0},
        CommentCase{"ArjFails", "GAME.ARJ", true, true, "ARJ", 2, 2,
                    ARJ_LINE IN_FAIL "Comment Failed!\r\n" IN_RESET, "<2> Error Adding Comment\r\n",
                    "ARJ [C] [-z" CMT "] [C:\\UP\\GAME.ARJ]\n", 3},
        CommentCase{"ArjNotFound", "GAME.ARJ", true, true, nullptr, 0, -1,
                    ARJ_LINE IN_FAIL "Comment Failed!\r\n" IN_RESET,
                    NOT_FOUND("ARJ") "<-1> Error Adding Comment\r\n", "", 3},
        // The comment reaches PKZIP on its standard input.
        CommentCase{"ZipAdded", "GAME.ZIP", true, true, "PKZIP", 0, 0,
                    ZIP_LINE IN_PASS "Comment Added!\r\n", "(*) Comment Added\r\n",
                    "PKZIP [-kz] [C:\\UP\\GAME.ZIP]\n" COMMENT_TEXT, 0},
        // The interpreter hands back PKZIP's own answer: a failure is one.
        CommentCase{"ZipFails", "GAME.ZIP", true, true, "PKZIP", 4, 4,
                    ZIP_LINE IN_FAIL "Comment Failed!\r\n" IN_RESET, "<4> Error Adding Comment\r\n",
                    "PKZIP [-kz] [C:\\UP\\GAME.ZIP]\n" COMMENT_TEXT, 3},
        CommentCase{"NoCommentFile", "GAME.ZIP", true, false, "PKZIP", 0, 0, "", "", "", 0},
        CommentCase{"MissingUpload", "GAME.ARJ", false, true, "ARJ", 0, 0, "", "", "", 0},
        CommentCase{"LzhTakesNone", "GAME.LZH", true, true, "LHA", 0, 0, "", "", "", 0},
        CommentCase{"ZooTakesNone", "GAME.ZOO", true, true, "ZOO", 0, 0, "", "", "", 0},
        CommentCase{"ArcTakesNone", "OLD.ARC", true, true, "LHA", 0, 0, "", "", "", 0},
        CommentCase{"ExeTakesNone", "RUN.EXE", true, true, "ARJ", 0, 0, "", "", "", 0},
        CommentCase{"GifTakesNone", "PIC.GIF", true, true, "ARJ", 0, 0, "", "", "", 0},
        CommentCase{"OtherTakesNone", "README.TXT", true, true, "ARJ", 0, 0, "", "", "", 0}));

TEST_F(ArchiveFixture, CommentRefusesAPathThatDoesNotFit) {
    fake_tool("ARJ", 0);
    make_file(host("GFILES/KRO-SCAN.CMT"), COMMENT_TEXT);
    // With 253 characters here, a backslash and GAME.ARJ the path comes to 262. The upload does
    // not exist, yet a failure is reported, unlike the silent MissingUpload case.
    const std::string directory = "C:\\" + std::string(250, 'D');
    char name[] = "GAME.ARJ";
    current_kind = classify_upload(name);
    EXPECT_EQ(stamp_comment(directory.c_str(), name, 0), result_refused);
    EXPECT_EQ(screen(), ARJ_LINE IN_FAIL "Comment Failed!\r\n" IN_RESET);
    EXPECT_EQ(log(), "Path too long: GAME.ARJ\r\n<255> Error Adding Comment\r\n");
    EXPECT_EQ(record(), "");
    EXPECT_EQ(exit_status, exit_comment);
}

// An empty log directory names the comment file in the current directory.
TEST_F(ArchiveFixture, EmptyLogDirectoryMeansTheCurrentDirectory) {
    // GFILES gets no comment file in this test, so the step can find one only in BOARD, once that
    // is the current directory.
    kro_test::make_directory(host("BOARD"));
    make_file(host("BOARD/KRO-SCAN.CMT"), COMMENT_TEXT);
    make_file(up_host("GAME.ARJ"));
    fake_tool("ARJ", 0);
    const std::string board = host("BOARD");
    const std::string record_path = host("record.txt");
    // The block runs in a child process, so neither the new directory nor the emptied setting
    // reaches other tests. Only its exit code comes back: 0 for the right result and call, 1 for a
    // wrong one, 2 when the directory could not be entered.
    EXPECT_EXIT(
        {
            if (::chdir(board.c_str()) != 0) {
                std::_Exit(2);
            }
            session_info.log_dir[0] = '\0';
            char name[] = "GAME.ARJ";
            current_kind = classify_upload(name);
            const int16_t result = stamp_comment("C:\\UP", name, 0);
            const bool called =
                kro_test::read_file(record_path) == "ARJ [C] [-zKRO-SCAN.CMT] [C:\\UP\\GAME.ARJ]\n";
            std::_Exit(result == 0 && called ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
