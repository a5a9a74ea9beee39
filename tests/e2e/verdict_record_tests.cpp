// The per-upload verdict record: every step's own result, where the exit
// status keeps only the last failure of the run.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/bbs_board.h"
#include "tests/support/fake_tool.h"
#include "tests/support/temp_dir.h"

namespace kro_test {
namespace {

// Runs the real program on a throwaway board whose PKUNZIP, SCAN and PKZIP are scripts with exit
// codes chosen by the table row. The program learns where to write its record from KROSCAN_VERDICT
// in the environment, and the test then compares the exit status and the text of that file. Two
// plain tests cover a run without that variable and an upload that does not exist.
struct VerdictCase {
    const char* label;
    int pkunzip_test; // PKUNZIP -t
    int scan;         // SCAN
    int pkzip;        // every PKZIP call
    int exit_status;
    const char* line;
};

// Failure messages show this label. The labels hold spaces, so they cannot serve as test names,
// and the cases keep gtest's numbers.
std::ostream& operator<<(std::ostream& out, const VerdictCase& c) {
    return out << c.label;
}

class VerdictRecord : public ::testing::TestWithParam<VerdictCase> {
  protected:
    BbsBoard board;

    void SetUp() override {
        // This must come first, since it makes the UP directory that the upload is written into.
        board.prepare(KROSCAN_BINARY);
        write_file(board.path("UP/GAME.ZIP"), std::string(200, 'Z'));
    }
};

TEST_P(VerdictRecord, NamesEveryStepsOwnResult) {
    const VerdictCase& c = GetParam();
    // Only the -t call takes the row's code; other PKUNZIP calls fall through to status 0.
    write_fake_tool(board.tools(), "PKUNZIP", board.tool_record(), 0,
                    "if [ \"$1\" = -t ]; then exit " + std::to_string(c.pkunzip_test) + "; fi");
    write_fake_tool(board.tools(), "SCAN", board.tool_record(), c.scan);
    write_fake_tool(board.tools(), "PKZIP", board.tool_record(), c.pkzip);

    const RunResult run =
        board.run({"C:\\UP\\GAME.ZIP"}, {"KROSCAN_VERDICT=" + board.path("VERDICT.TXT")});

    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_EQ(read_file(board.path("VERDICT.TXT")), c.line);
}

// A dash marks a step that did not run. With scan 1 and PKZIP 5, nested archives are skipped, the
// comment step still runs and fails, ads are skipped, and the status is 3 instead of the 2 that
// the virus gives alone.
INSTANTIATE_TEST_SUITE_P(
    Steps, VerdictRecord,
    ::testing::Values(VerdictCase{"clean", 0, 0, 0, 0,
                                  "GAME.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 "
                                  "outcome=completed\n"},
                      // The exit status says only "comment"; the record keeps the virus.
                      VerdictCase{"virus then comment", 0, 1, 5, 3,
                                  "GAME.ZIP path=ok test=0 scan=1 nested=- comment=5 ads=- "
                                  "outcome=rejected\n"},
                      VerdictCase{"virus alone", 0, 1, 0, 2,
                                  "GAME.ZIP path=ok test=0 scan=1 nested=- comment=0 ads=0 "
                                  "outcome=completed\n"},
                      VerdictCase{"damaged", 3, 0, 0, 1,
                                  "GAME.ZIP path=ok test=3 scan=- nested=- comment=- ads=- "
                                  "outcome=rejected\n"}));

TEST(VerdictRecordFile, IsWrittenOnlyWhenAsked) {
    BbsBoard board;
    board.prepare(KROSCAN_BINARY);
    write_file(board.path("UP/GAME.ZIP"), "zip");

    const RunResult run = board.run({"C:\\UP\\GAME.ZIP"});

    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_FALSE(file_exists(board.path("VERDICT.TXT")));
}

TEST(VerdictRecordFile, MissingUploadIsNeverTested) {
    // Set up by hand: this board has no upload directory at all.
    BbsBoard board;
    board.install_program(KROSCAN_BINARY);
    board.write_data_files();
    board.write_passing_tools();
    board.write_session(SessionLines());

    // The missing file shows as test=-1, not as a dash, and the outcome is still completed. The
    // DOS path C:\VERDICT.TXT lands in the board's root.
    board.run({"C:\\UP\\GONE.ZIP"}, {"KROSCAN_VERDICT=C:\\VERDICT.TXT"});

    EXPECT_EQ(read_file(board.path("VERDICT.TXT")),
              "GONE.ZIP path=ok test=-1 scan=- nested=- comment=- ads=- outcome=completed\n");
}

} // namespace
} // namespace kro_test
