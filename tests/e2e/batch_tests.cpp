/*
 * Runs the whole program on list files and checks what the caller, the log and the disk show
 * afterwards. A test puts uploads and a list on the board, writes fake tools where it needs set
 * results, and calls board.run. Most tests then replay the expected session into a CallerModel, in
 * output order, since its bytes must equal run.caller from first to last; the expected log is
 * built beside it. Batch supplies the start and totals they share. Exit status, files left and
 * recorded tool calls are checked too, as some failures show there and not on the closing screen.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/e2e/board_fixture.h"

namespace kro_test {
namespace {

class Batch : public BoardTest {
  protected:
    // The lines before the table, screen and log.
    void expect_batch_start(CallerModel& m) const {
        expect_banner(m, true);
        m.bright(m.slot.summary);
        m.text("Processing Batch Upload\r\n\n");
    }
    static std::string log_batch_start() {
        return std::string("\r\n") + dashes + "\r\n" +
               "Processing Batch Upload By TEST CALLER #1\r\n" + equals + "\r\n";
    }
    // Fits batches whose sizes come out even; tests with a net saving or loss write these lines
    // themselves. The number is that of the entries read, whether they passed or not.
    static void expect_totals(CallerModel& m, int files) {
        m.bright(m.slot.summary);
        m.text(format("Files processed        : %d\r\n", files));
        m.text("No savings             : 0 bytes\r\n\n");
    }
    // The count lines of the closing screen come after this in the log, and just when two or more
    // files were counted, so tests append them where needed.
    static std::string log_totals() {
        return std::string("(*) BATCH: No savings, 0 byte difference\r\n") + dashes + "\r\n\n";
    }
};

std::string name_of(int line) {
    if (line == 7) {
        return "BAD1.ZIP";
    }
    if (line == 19) {
        return "BAD2.ZIP";
    }
    return format("F%02d.ZIP", line);
}

// 30 lines: the first 25 are the batch; two fail their test and are deleted,
// and in a batch nothing is counted as failed.
TEST_F(Batch, ThirtyLinesTwoFailuresDeleted) {
    // All 30 uploads are put on disk, so the last five are left alone because of the limit and not
    // because they are missing.
    std::string list;
    for (int line = 1; line <= 30; ++line) {
        put_upload(name_of(line), "data");
        list += "C:\\UP\\" + name_of(line) + " uploaded by caller\r\n";
    }
    write_file(upload("FILES.LST"), list);
    // The script joins its first two arguments and exits with 3 when they read "-t " followed by
    // anything that contains BAD, so just the CRC test of those two uploads fails.
    write_fake_tool(board.tools(), "PKUNZIP", board.tool_record(), 0,
                    "case \"$1 $2\" in '-t '*BAD*) exit 3 ;; esac");

    const RunResult run = board.run({"-S", "-@C:\\UP\\FILES.LST"});

    CallerModel m;
    expect_batch_start(m);
    std::string log = log_batch_start();
    for (int line = 1; line <= 25; ++line) {
        const std::string name = name_of(line);
        expect_size_line(m, "Processing %-12.12s ", name, 4);
        expect_step(m, "Testing " + name + " for CRC errors");
        log += format("Verifing -> %-12s", name.c_str()) + " \r\n";
        // A failed test ends the entry with the removal: no scan, nested search, completion or
        // savings line follows.
        if (name.starts_with("BAD")) {
            expect_fail(m, "FAILED!\r\n");
            m.bright(m.slot.fail);
            m.text("Your Uploaded File " + name + " Was Removed\r\n");
            log += "<3> Failed Crc\r\n(*) C:\\UP\\" + name + " Removed!\r\n";
            continue;
        }
        expect_pass(m, "Passed!\r\n");
        expect_step(m, "Scanning " + name + " for viruses");
        expect_pass(m, "Passed!\r\n");
        m.color(m.slot.info);
        m.color(1);
        m.text("  Searching For Nested Archives         : ");
        m.text("None found \r\n");
        expect_completed(m, name, 4, 4);
        log += "(*) Passed Crc\r\n(*) Passed Virus Scan\r\n" + log_savings(name, 4, 4);
    }
    // The totals count all 25 entries read, the two removed ones included. The closing has the 23
    // that passed and 0 failed, so the exit status of 1 below has to tell of the failures.
    expect_totals(m, 25);
    expect_closing(m, 23, 0);
    log += log_totals() + "(*) 23 Files passed.\r\n(*) 0 Files failed.\r\n";

    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(), log);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_FALSE(file_exists(upload("BAD1.ZIP")));
    EXPECT_FALSE(file_exists(upload("BAD2.ZIP")));
    for (int line = 1; line <= 30; ++line) {
        if (!name_of(line).starts_with("BAD")) {
            EXPECT_TRUE(file_exists(upload(name_of(line)))) << line;
        }
    }
    EXPECT_EQ(board.tool_calls().find("F26.ZIP"), std::string::npos);
}

// An empty list opens and reads as zero entries, so unlike one that cannot be opened it brings no
// message. With nothing counted, the log ends at the totals.
TEST_F(Batch, EmptyListProcessesNothing) {
    write_file(upload("FILES.LST"), "");
    const RunResult run = board.run({"-@C:\\UP\\FILES.LST"});

    CallerModel m;
    expect_batch_start(m);
    expect_totals(m, 0);
    expect_closing(m, 0, 0);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(), log_batch_start() + log_totals());
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// In a batch a virus fails the run's status but neither deletes the upload
// nor counts it: only the passed ones are counted.
TEST_F(Batch, VirusInABatchKeepsTheFileAndIsNotCounted) {
    // These go straight to the virus scan, without a CRC test or a nested search. Both contents
    // are 7 bytes long, the size expected on the lines below.
    put_upload("CLEAN.EXE", "MZclean");
    put_upload("VIRUS.EXE", "MZvirus");
    write_file(upload("FILES.LST"), "C:\\UP\\CLEAN.EXE\r\nC:\\UP\\VIRUS.EXE\r\n");
    // The upload's path is the fourth argument, behind /NOMEM, /NOPAUSE and /NOBREAK. With one
    // switch more or less the script would let the virus pass.
    write_fake_tool(board.tools(), "SCAN", board.tool_record(), 0,
                    "case \"$4\" in *VIRUS.EXE) exit 1 ;; esac");

    const RunResult run = board.run({"-S", "-@C:\\UP\\FILES.LST"});

    CallerModel m;
    expect_batch_start(m);
    expect_size_line(m, "Processing %-12.12s ", "CLEAN.EXE", 7);
    expect_step(m, "Scanning CLEAN.EXE for viruses");
    expect_pass(m, "Passed!\r\n");
    expect_completed(m, "CLEAN.EXE", 7, 7);
    expect_size_line(m, "Processing %-12.12s ", "VIRUS.EXE", 7);
    expect_step(m, "Scanning VIRUS.EXE for viruses");
    expect_fail(m, "FAILED!\r\n");
    // A virus does not cut the entry short as a failed CRC test does: its completion and savings
    // lines still follow.
    expect_completed(m, "VIRUS.EXE", 7, 7);
    expect_totals(m, 2);
    // A single counted file gets the closing for one upload, which logs no counts, so the log ends
    // at the totals.
    expect_closing(m, 1, 0);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(),
              log_batch_start() + format("Verifing -> %-12s", "CLEAN.EXE") + " \r\n" +
                  "(*) Passed Virus Scan\r\n" + log_savings("CLEAN.EXE", 7, 7) +
                  format("Verifing -> %-12s", "VIRUS.EXE") + " \r\n" + "<!> FAILED Virus Scan\r\n" +
                  "    SCAN.EXE returned an error code of 1\r\n" + "      Virus Detected!!\r\n" +
                  log_savings("VIRUS.EXE", 7, 7) + log_totals());
    EXPECT_EQ(board.tool_calls(), "SCAN /NOMEM /NOPAUSE /NOBREAK C:\\UP\\CLEAN.EXE\n"
                                  "SCAN /NOMEM /NOPAUSE /NOBREAK C:\\UP\\VIRUS.EXE\n");
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_TRUE(file_exists(upload("VIRUS.EXE")));
}

// A missing upload and a line without a word are entries too; their sizes
// are unknown and leave the totals alone.
TEST_F(Batch, UnknownSizesLeaveTheTotalsAlone) {
    put_upload("A.ZIP", std::string(15, 'a'));
    write_file(upload("FILES.LST"), "C:\\UP\\A.ZIP\r\nC:\\UP\\NONE.ZIP\r\n   \r\n");
    // The fake PKZIP replaces the 15 bytes of A.ZIP with the 5 of "short", which makes the saving
    // of 10 that the totals show.
    write_pkzip("printf short > " + shell_quote(upload("A.ZIP")));

    const RunResult run = board.run({"-D", "-@C:\\UP\\FILES.LST"});

    CallerModel m;
    expect_batch_start(m);
    expect_size_line(m, "Processing %-12.12s ", "A.ZIP", 15);
    expect_zip_ads(m, "A.ZIP");
    expect_completed(m, "A.ZIP", 15, 5);
    std::string log = log_batch_start() + format("Verifing -> %-12s", "A.ZIP") + " \r\n" +
                      log_zip_ads() + log_savings("A.ZIP", 15, 5);
    for (const char* name : {"NONE.ZIP", ""}) {
        // -1 stands for an unknown size. No tool step is expected for these two, and the log has
        // its internal error lines in place of the savings, yet both are counted as passed below.
        expect_size_line(m, "Processing %-12.12s ", name, -1);
        expect_completed(m, name, -1, -1);
        log += format("Verifing -> %-12s", name) + " \r\n" +
               format("(*) %12s, Internal Error. Possible that file is full of ads.\r\n", name) +
               "(*)                               or that file does not exist.\r\n";
    }
    m.bright(m.slot.summary);
    m.text("Files processed        : 3\r\n");
    m.text("For a savings of       : 10 bytes\r\n\n");
    expect_closing(m, 3, 0);
    log += std::string("(*) BATCH: Total Saved 10 bytes\r\n") + dashes + "\r\n\n" +
           "(*) 3 Files passed.\r\n(*) 0 Files failed.\r\n";
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(), log);
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// A line that names a directory names no upload. With nothing behind its
// last separator DOS finds nothing at all; a directory named without one
// (DOS's existence test finds it) is no file to test or scan. None of them
// is skipped as clean, counted as passed or thanked for.
TEST_F(Batch, LinesNamingADirectoryAreNotFoundAndNotCounted) {
    put_upload("GAME.ZIP", "data");
    make_directory(upload("SUB"));
    make_directory(upload("PICS.GIF")); // named as a kind that is never scanned
    write_file(upload("FILES.LST"), "C:\\UP\\\r\n"
                                    "C:\\UP\\.\r\n"
                                    "C:\\UP\\SUB\r\n"
                                    "C:\\UP\\SUB\\\r\n"
                                    "C:\\UP\\PICS.GIF\r\n"
                                    "C:\\UP\\GAME.ZIP\r\n");
    write_pkunzip();
    write_pkzip();

    // No option besides the list means all of them, so GAME.ZIP goes through test, scan, nested
    // search, comment and ad removal.
    const RunResult run = board.run({"-@C:\\UP\\FILES.LST"});

    CallerModel m;
    expect_batch_start(m);
    std::string log = log_batch_start();
    // "C:\UP\." is the directory UP of C:\ as DOS names it.
    for (const char* name : {"", "UP", "SUB", "", "PICS.GIF"}) {
        // The names are what remains behind the last separator of each line, so "C:\UP\" and
        // "C:\UP\SUB\" both leave an empty one.
        expect_size_line(m, "Processing %-12.12s ", name, -1);
        expect_not_found(m, name);
        expect_completed(m, name, -1, -1);
        log += format("Verifing -> %-12s", name) + " \r\n" + format("<*> %s Not Found!\r\n", name) +
               format("(*) %12s, Internal Error. Possible that file is full of ads.\r\n", name) +
               "(*)                               or that file does not exist.\r\n";
    }
    expect_size_line(m, "Processing %-12.12s ", "GAME.ZIP", 4);
    expect_step(m, "Testing GAME.ZIP for CRC errors");
    expect_pass(m, "Passed!\r\n");
    expect_step(m, "Scanning GAME.ZIP for viruses");
    expect_pass(m, "Passed!\r\n");
    m.color(m.slot.info);
    m.color(1);
    m.text("  Searching For Nested Archives         : ");
    m.text("None found \r\n");
    expect_step(m, "Adding BBS comment to GAME.ZIP");
    expect_pass(m, "Comment Added!\r\n");
    expect_zip_ads(m, "GAME.ZIP");
    expect_completed(m, "GAME.ZIP", 4, 4);
    log += format("Verifing -> %-12s", "GAME.ZIP") + " \r\n" +
           "(*) Passed Crc\r\n(*) Passed Virus Scan\r\n(*) Comment Added\r\n" + log_zip_ads() +
           log_savings("GAME.ZIP", 4, 4);
    // Six entries were processed but one is counted: the five not found are neither passed nor
    // failed, and they leave the exit status at 0.
    expect_totals(m, 6);
    expect_closing(m, 1, 0);
    log += log_totals();

    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(), log);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Only the one file went to a tool; the directories are all still there.
    EXPECT_EQ(board.tool_calls().find("SUB"), std::string::npos) << board.tool_calls();
    EXPECT_EQ(board.tool_calls().find("PICS"), std::string::npos) << board.tool_calls();
    EXPECT_TRUE(file_exists(upload("SUB")));
    EXPECT_TRUE(file_exists(upload("PICS.GIF")));
}

// The batch totals add up the known differences, savings and losses alike.
struct TotalsCase {
    const char* label;
    int a_after; // A.ZIP is 15 bytes, B.ZIP 10 and 13 after its ad removal
    std::string screen;
    std::string log;
};

std::ostream& operator<<(std::ostream& out, const TotalsCase& c) {
    return out << c.label;
}

class BatchTotals : public Batch, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(BatchTotals, SumTheDifferences) {
    const TotalsCase& c = GetParam();
    put_upload("A.ZIP", std::string(15, 'a'));
    put_upload("B.ZIP", std::string(10, 'b'));
    write_file(upload("FILES.LST"), "C:\\UP\\A.ZIP\r\nC:\\UP\\B.ZIP\r\n");
    // head writes to A.NEW first and mv then replaces the upload, because a redirection straight
    // into A.ZIP would empty it before head could read it. B.ZIP just grows by the three bytes of
    // "bbb".
    write_pkzip("case \"$2\" in *A.ZIP) head -c " + std::to_string(c.a_after) + " " +
                shell_quote(upload("A.ZIP")) + " > " + shell_quote(board.path("A.NEW")) +
                " && mv " + shell_quote(board.path("A.NEW")) + " " + shell_quote(upload("A.ZIP")) +
                " ;; *B.ZIP) printf bbb >> " + shell_quote(upload("B.ZIP")) + " ;; esac");

    const RunResult run = board.run({"-D", "-@C:\\UP\\FILES.LST"});

    CallerModel m;
    expect_batch_start(m);
    std::string log = log_batch_start();
    const struct {
        const char* name;
        long before;
        long after;
    } uploads[] = {{"A.ZIP", 15, c.a_after}, {"B.ZIP", 10, 13}};
    for (const auto& u : uploads) {
        expect_size_line(m, "Processing %-12.12s ", u.name, u.before);
        expect_zip_ads(m, u.name);
        expect_completed(m, u.name, u.before, u.after);
        log += format("Verifing -> %-12s", u.name) + " \r\n" + log_zip_ads() +
               log_savings(u.name, u.before, u.after);
    }
    m.bright(m.slot.summary);
    m.text("Files processed        : 2\r\n");
    m.text(c.screen);
    expect_closing(m, 2, 0);
    log += c.log + dashes + "\r\n\n" + "(*) 2 Files passed.\r\n(*) 0 Files failed.\r\n";

    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(), log);
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// B.ZIP grows by 3 in each case, so the total saving is (15 - a_after) - 3. With 5 bytes left that
// is 10 - 3 = 7; with 14 it is 1 - 3 = -2, shown as a loss of 2; with 12 it is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchTotals,
    ::testing::Values(TotalsCase{"savings", 5, "For a savings of       : 7 bytes\r\n\n",
                                 "(*) BATCH: Total Saved 7 bytes\r\n"},
                      TotalsCase{"loss", 14, "For a loss of          : 2 bytes\r\n\n",
                                 "(*) BATCH: Total Loss 2 bytes\r\n"},
                      TotalsCase{"even", 12, "No savings             : 0 bytes\r\n\n",
                                 "(*) BATCH: No savings, 0 byte difference\r\n"}),
    [](const ::testing::TestParamInfo<TotalsCase>& info) { return info.param.label; });

// A list file in a directory too deep for its field is never looked for in
// a shorter directory: it cannot be opened, and since the batch it names
// was never looked at, the run ends failed.
TEST_F(Batch, ListInADirectoryTooDeepIsNotOpened) {
    put_upload("A.ZIP", "x");
    std::string dos;
    // The function returns the host path and puts the DOS form into dos. Both have to end in a
    // separator, as the file name is appended to them directly.
    const std::string host = make_deep_directory(dos);
    // The list exists and names a real upload, so the failure to open it comes from the depth of
    // its directory alone.
    write_file(host + "FILES.LST", "C:\\UP\\A.ZIP\r\n");
    dos += "FILES.LST";

    const RunResult run = board.run({"-@" + dos});

    CallerModel m;
    expect_batch_start(m);
    m.color(m.slot.fail);
    m.color(1);
    m.color(5);
    m.text("Can't Open Response File " + dos + "\n\r");
    m.color(0);
    expect_totals(m, 0);
    expect_closing(m, 0, 0);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(), log_batch_start() + log_totals());
    EXPECT_EQ(board.tool_calls(), "");
    // The refused path fails the run with 7, whereas the unopenable lists in the tests further
    // down end with 0.
    EXPECT_EQ(run.exit_status, 7) << run.err;
}

// An entry of the list in a directory too deep for its field is not
// scanned: the others are, and the run ends failed for the one.
TEST_F(Batch, EntryInADirectoryTooDeepFailsTheRun) {
    put_upload("A.ZIP", "data");
    // 69 characters of directory, and a line short enough to be read whole.
    std::string host = upload("");
    std::string dos = "C:\\UP\\";
    // Seven levels of 9 characters, separator included, add 63 to the 6 of "C:\UP\" and make the
    // 69. Without the drive that is 67, more than the 65 that fit, and with DEEP.ZIP the line has
    // 77, less than the 79 of one read. The levels are made from the top down, as a directory
    // needs its parent first.
    for (int level = 0; level < 7; ++level) {
        host += "LEVEL00" + std::to_string(level) + "/";
        dos += "LEVEL00" + std::to_string(level) + "\\";
        make_directory(host);
    }
    write_file(host + "DEEP.ZIP", "data");
    write_file(upload("FILES.LST"), "C:\\UP\\A.ZIP\r\n" + dos + "DEEP.ZIP\r\n");

    const RunResult run = board.run({"-S", "-@C:\\UP\\FILES.LST"});

    // The refusal must be logged with the full path, and the tool record must show that A.ZIP was
    // handled all the same while DEEP.ZIP reached no tool.
    const std::string log = board.log();
    EXPECT_NE(log.find("<*> Path too long: " + dos + "DEEP.ZIP\r\n"), std::string::npos) << log;
    EXPECT_NE(board.tool_calls().find("C:\\UP\\A.ZIP"), std::string::npos);
    EXPECT_EQ(board.tool_calls().find("DEEP.ZIP"), std::string::npos);
    EXPECT_TRUE(file_exists(host + "DEEP.ZIP"));
    EXPECT_EQ(run.exit_status, 7) << run.err;
}

enum class ListState { missing, unreadable, symlink, directory };

struct ListCase {
    const char* label;
    ListState state;
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) {
    return out << c.label;
}

class UnopenableList : public Batch, public ::testing::WithParamInterface<ListCase> {};

TEST_P(UnopenableList, BlinksItsMessageAndLogsNothingOfIt) {
    put_upload("A.ZIP", "x");
    if (GetParam().state == ListState::unreadable) {
        if (geteuid() == 0) {
            GTEST_SKIP() << "root reads any file";
        }
        write_file(upload("FILES.LST"), "C:\\UP\\A.ZIP\r\n", 0000);
    }
    if (GetParam().state == ListState::symlink) {
        // The layer never follows a link as the last part of a path.
        write_file(board.path("REAL.LST"), "C:\\UP\\A.ZIP\r\n");
        // The link leads to a readable list that names A.ZIP, so following it would start work on
        // that upload and show in the tool calls.
        ASSERT_EQ(::symlink(board.path("REAL.LST").c_str(), upload("FILES.LST").c_str()), 0);
    }
    if (GetParam().state == ListState::directory) {
        // Unreadable even for root, who reads any file.
        make_directory(upload("FILES.LST"));
    }
    const RunResult run = board.run({"-@C:\\UP\\FILES.LST"});

    CallerModel m;
    expect_batch_start(m);
    m.color(m.slot.fail);
    m.color(1);
    m.color(5);
    m.text("Can't Open Response File C:\\UP\\FILES.LST\n\r");
    m.color(0);
    expect_totals(m, 0);
    expect_closing(m, 0, 0);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(), log_batch_start() + log_totals());
    // A list that cannot be opened runs as a batch of zero entries and ends with 0, just as an
    // empty one does. A.ZIP is on disk, yet no tool may be called for it.
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(board.tool_calls(), "");
}

// All four states share one expected screen, log and status, so the caller is not told why the
// list did not open.
INSTANTIATE_TEST_SUITE_P(Cases, UnopenableList,
                         ::testing::Values(ListCase{"missing", ListState::missing},
                                           ListCase{"unreadable", ListState::unreadable},
                                           ListCase{"symlink", ListState::symlink},
                                           ListCase{"directory", ListState::directory}),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                             return info.param.label;
                         });

} // namespace
} // namespace kro_test
