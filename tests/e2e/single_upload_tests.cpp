/*
 * Runs the program on one upload at a time and checks the caller's screen, the log, the tool
 * command lines, the exit status and the files left behind. A test first places the upload and
 * shapes the fake tools, then calls board.run, and afterwards rebuilds the expected screen in a
 * CallerModel with the expect_ helpers. The fake tools' exit codes and side effects decide which
 * way the run goes, so they must be in place before it starts. The parameterised suites compare
 * mainly the tool calls, which show what stages ran and under what name the upload was passed on.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

#include "tests/e2e/board_fixture.h"

namespace kro_test {
namespace {

// Not a real archive: the fake tools decide what passes, and what the expected lines show of it is
// its size, 300 bytes.
const std::string game_zip(300, 'Z');

class SingleUpload : public BoardTest {};

// The whole road of one ZIP upload with every option, for a remote ANSI caller.
TEST_F(SingleUpload, ZipWithAllOptionsTakesTheWholeRoad) {
    put_upload("GAME.ZIP", game_zip);
    // This PKUNZIP creates INNER.ZIP just when it unpacks C:\UP\GAME.ZIP. Unpacking INNER.ZIP
    // itself yields no further archive, so the second search ends with "None found".
    write_pkunzip(0, true);
    // The delete step overwrites the upload with the six bytes "shrunk", which gives the sizes 300
    // and 6 and a savings of 294.
    write_pkzip("printf shrunk > " + shell_quote(upload("GAME.ZIP")));

    const RunResult run = board.run({"C:\\UP\\GAME.ZIP"});

    // The caller and the local console see the same run, each in its way.
    auto road = [](CallerModel& m, bool console) {
        expect_banner(m, true, console);
        expect_size_line(m, "Processing %-12.12s ", "GAME.ZIP", 300);
        expect_step(m, "Testing GAME.ZIP for CRC errors");
        expect_pass(m, "Passed!\r\n");
        expect_step(m, "Scanning GAME.ZIP for viruses");
        expect_pass(m, "Passed!\r\n");
        // The search line sets its colours in the reverse order of expect_step, and its result
        // follows with no colour change, so it is spelled out here.
        m.color(m.slot.info);
        m.color(1);
        m.text("  Searching For Nested Archives         : ");
        m.text("Found INNER.ZIP   \r\n");
        expect_step(m, "Testing INNER.ZIP for CRC errors", true);
        expect_pass(m, "Passed!\r\n");
        expect_step(m, "Scanning INNER.ZIP for viruses", true);
        expect_pass(m, "Passed!\r\n");
        m.color(m.slot.info);
        m.color(1);
        m.text("  Searching For More Nested Archives    : ");
        m.text("None found \r\n");
        expect_step(m, "Adding BBS comment to GAME.ZIP");
        expect_pass(m, "Comment Added!\r\n");
        expect_zip_ads(m, "GAME.ZIP");
        expect_completed(m, "GAME.ZIP", 300, 6);
        expect_closing(m, 1, 0);
    };
    // The two models differ in more than colour: the console's road also holds the "Current User"
    // text, which the caller must not receive.
    CallerModel m;
    road(m, false);
    CallerModel local(false);
    road(local, true);
    EXPECT_EQ(run.out, local.bytes);
    EXPECT_EQ(run.caller, m.bytes);

    // INNER.ZIP is logged inside the entry of GAME.ZIP, with no head, savings or tail of its own.
    // Its heading lines end in \n\r, unlike the \r\n of the result lines around them.
    EXPECT_EQ(board.log(),
              log_upload_head("GAME.ZIP") + "(*) Passed Crc\r\n" + "(*) Passed Virus Scan\r\n" +
                  "Nested Archive Found!\n\rVerifing -> INNER.ZIP\n\r" + "(*) Passed Crc\r\n" +
                  "(*) Passed Virus Scan\r\n" + "(*) Comment Added\r\n" + log_zip_ads() +
                  log_savings("GAME.ZIP", 300, 6) + log_upload_tail());
    // The scan looks at WORK\*.*, not at the archive, so each archive has to be unpacked before
    // its scan. The comment and ad stages then touch the outer upload alone, and the ads are
    // listed with -vb before -kd deletes them.
    EXPECT_EQ(board.tool_calls(), "PKUNZIP -t C:\\UP\\GAME.ZIP\n"
                                  "PKUNZIP -o C:\\UP\\GAME.ZIP WORK\\\n"
                                  "SCAN /NOMEM /NOPAUSE /NOBREAK WORK\\*.*\n"
                                  "PKUNZIP -t WORK\\INNER.ZIP\n"
                                  "PKUNZIP -o WORK\\INNER.ZIP WORK\\\n"
                                  "SCAN /NOMEM /NOPAUSE /NOBREAK WORK\\*.*\n"
                                  "PKZIP -kz C:\\UP\\GAME.ZIP\n"
                                  "PKZIP -vb C:\\UP\\GAME.ZIP @C:\\GFILES\\KRO-SCAN.ADS\n"
                                  "PKZIP -kd C:\\UP\\GAME.ZIP @C:\\GFILES\\KRO-SCAN.ADS\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // What was unpacked must be gone after the run; since the scan takes everything in WORK,
    // leftovers would be scanned along with a later upload.
    EXPECT_FALSE(file_exists(board.path("WORK/README.TXT")));
    EXPECT_FALSE(file_exists(board.path("WORK/INNER.ZIP")));
    EXPECT_FALSE(file_exists(board.path("WORK/KR-TEMP.LST")));
}

TEST_F(SingleUpload, FailedCrcTestRejectsTheUploadAndKeepsIt) {
    put_upload("GAME.ZIP", game_zip);
    // The tool's code 3 comes back in the log as "<3> Failed Crc", while the run itself ends with
    // status 1.
    write_pkunzip(3);

    const RunResult run = board.run({"C:\\UP\\GAME.ZIP"});

    CallerModel m;
    expect_banner(m, true);
    expect_size_line(m, "Processing %-12.12s ", "GAME.ZIP", 300);
    expect_step(m, "Testing GAME.ZIP for CRC errors");
    expect_fail(m, "FAILED!\r\n");
    // The rejection line stands where the "Completed" and savings lines would be; a rejected
    // upload gets neither, on screen or in the log.
    m.bright(m.slot.fail);
    m.text("Your Uploaded File GAME.ZIP Was Rejected\r\n");
    expect_closing(m, 0, 1);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(), log_upload_head("GAME.ZIP") + "<3> Failed Crc\r\n" +
                               "(*) C:\\UP\\GAME.ZIP Rejected!\r\n" + log_upload_tail());
    // A single call shows that the failed test stops everything after it: no unpacking, scan,
    // comment or ad removal.
    EXPECT_EQ(board.tool_calls(), "PKUNZIP -t C:\\UP\\GAME.ZIP\n");
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(file_size(upload("GAME.ZIP")), 300);
}

// A virus fails the upload for the caller and the BBS, but the later
// stages still run and the file is neither rejected nor deleted.
TEST_F(SingleUpload, VirusFoundCountsAsFailedButGoesOn) {
    put_upload("GAME.ZIP", game_zip);
    write_pkunzip();
    // The default delete command does nothing, so the size stays at 300 although one ad is
    // reported as removed: the count comes from the -vb listing, not from a change in size.
    write_pkzip();
    // Replaces the passing SCAN of the fixture. Its exit code 1 is the number the log reports.
    write_fake_tool(board.tools(), "SCAN", board.tool_record(), 1);

    const RunResult run = board.run({"C:\\UP\\GAME.ZIP"});

    CallerModel m;
    expect_banner(m, true);
    expect_size_line(m, "Processing %-12.12s ", "GAME.ZIP", 300);
    expect_step(m, "Testing GAME.ZIP for CRC errors");
    expect_pass(m, "Passed!\r\n");
    expect_step(m, "Scanning GAME.ZIP for viruses");
    expect_fail(m, "FAILED!\r\n");
    expect_step(m, "Adding BBS comment to GAME.ZIP");
    expect_pass(m, "Comment Added!\r\n");
    expect_zip_ads(m, "GAME.ZIP");
    expect_completed(m, "GAME.ZIP", 300, 300);
    // The comment and ad stages passed, but they do not make up for the failed scan.
    expect_closing(m, 0, 1);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(),
              log_upload_head("GAME.ZIP") + "(*) Passed Crc\r\n" + "<!> FAILED Virus Scan\r\n" +
                  "    SCAN.EXE returned an error code of 1\r\n" + "      Virus Detected!!\r\n" +
                  "(*) Comment Added\r\n" + log_zip_ads() + log_savings("GAME.ZIP", 300, 300) +
                  log_upload_tail());
    // A failed scan ends the run with 2, a failed CRC test with 1.
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_TRUE(file_exists(upload("GAME.ZIP")));
}

// The integrity test cannot start its archiver: the upload is reported not
// found, counts neither way, and the run still ends with the failure's code.
TEST_F(SingleUpload, ToolNotFoundReportsTheUploadNotFound) {
    put_upload("GAME.ZIP", game_zip);
    // Done after the fixture has installed its tools, so that the program finds no PKUNZIP to
    // start.
    remove_tree(board.tools() + "/PKUNZIP");

    const RunResult run = board.run({"C:\\UP\\GAME.ZIP"});

    CallerModel m;
    expect_banner(m, true);
    expect_size_line(m, "Processing %-12.12s ", "GAME.ZIP", 300);
    expect_step(m, "Testing GAME.ZIP for CRC errors");
    expect_fail(m, "FAILED!\r\n");
    // The upload does exist; -1 from the failed start is what leads to this message. Unlike a real
    // CRC failure there is no rejection, and the "Completed" lines follow.
    expect_not_found(m, "GAME.ZIP");
    expect_completed(m, "GAME.ZIP", 300, 300);
    expect_closing(m, 0, 0);
    EXPECT_EQ(run.caller, m.bytes);
    // The first two lines tell of the tool that could not be started and end in \n\r; the "<-1>"
    // after them is the result handed on in place of an exit code.
    EXPECT_EQ(board.log(), log_upload_head("GAME.ZIP") +
                               "PKUNZIP not found in current directory,\n\r" +
                               "or in any PATH directory.\n\r" + "<-1> Failed Crc\r\n" +
                               "<*> GAME.ZIP Not Found!\r\n" + log_savings("GAME.ZIP", 300, 300) +
                               log_upload_tail());
    EXPECT_EQ(run.exit_status, 1) << run.err;
}

// SCAN cannot be started: only the scan's result is -1, so the upload is
// reported not found and still goes through its later stages.
TEST_F(SingleUpload, ScannerNotFoundGoesOnAsAFailedScan) {
    put_upload("GAME.ZIP", game_zip);
    write_pkzip();
    remove_tree(board.tools() + "/SCAN");

    const RunResult run = board.run({"C:\\UP\\GAME.ZIP"});

    CallerModel m;
    expect_banner(m, true);
    expect_size_line(m, "Processing %-12.12s ", "GAME.ZIP", 300);
    expect_step(m, "Testing GAME.ZIP for CRC errors");
    expect_pass(m, "Passed!\r\n");
    expect_step(m, "Scanning GAME.ZIP for viruses");
    expect_fail(m, "FAILED!\r\n");
    expect_not_found(m, "GAME.ZIP");
    expect_step(m, "Adding BBS comment to GAME.ZIP");
    expect_pass(m, "Comment Added!\r\n");
    expect_zip_ads(m, "GAME.ZIP");
    expect_completed(m, "GAME.ZIP", 300, 300);
    // Here the upload counts as failed, whereas one whose PKUNZIP cannot start counts neither way,
    // though both are reported as not found.
    expect_closing(m, 0, 1);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(),
              log_upload_head("GAME.ZIP") + "(*) Passed Crc\r\n" +
                  "SCAN not found in current directory,\n\r" + "or in any PATH directory.\n\r" +
                  "<!> FAILED Virus Scan\r\n" + "    SCAN.EXE returned an error code of -1\r\n" +
                  "<*> GAME.ZIP Not Found!\r\n" + "(*) Comment Added\r\n" + log_zip_ads() +
                  log_savings("GAME.ZIP", 300, 300) + log_upload_tail());
    EXPECT_EQ(run.exit_status, 2) << run.err;
}

// Ad removal that leaves the archive one byte longer.
TEST_F(SingleUpload, GrowthByOneByteIsALossOfOne) {
    put_upload("GAME.ZIP", game_zip);
    // Appends one byte to the 300 already there, so the size afterwards is 301.
    write_pkzip("printf x >> " + shell_quote(upload("GAME.ZIP")));

    const RunResult run = board.run({"-D", "C:\\UP\\GAME.ZIP"});

    CallerModel m;
    expect_banner(m, true);
    expect_size_line(m, "Processing %-12.12s ", "GAME.ZIP", 300);
    expect_zip_ads(m, "GAME.ZIP");
    expect_completed(m, "GAME.ZIP", 300, 301);
    expect_closing(m, 1, 0);
    EXPECT_EQ(run.caller, m.bytes);
    // Two blanks follow "Loss": one belongs to the word in log_savings, the other to its format.
    EXPECT_EQ(board.log(), log_upload_head("GAME.ZIP") + log_zip_ads() +
                               "(*) GAME.ZIP Loss  1 bytes\r\n" + log_upload_tail());
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// A GIF gets no CRC test, comment or ad removal, and its scan is reported as skipped, so no tool
// is started; it still counts as passed.
TEST_F(SingleUpload, GifPassesWithNothingToDoButTheSkippedScan) {
    put_upload("PIC.GIF", "GIF89a");

    // Typed in lower case on purpose: the file is found all the same, and the screen and the log
    // show the name in upper case.
    const RunResult run = board.run({"C:\\UP\\pic.gif"});

    CallerModel m;
    expect_banner(m, true);
    expect_size_line(m, "Processing %-12.12s ", "PIC.GIF", 6);
    expect_step(m, "Scanning PIC.GIF for viruses");
    expect_pass(m, "Skipped!\r\n");
    expect_completed(m, "PIC.GIF", 6, 6);
    expect_closing(m, 1, 0);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(), log_upload_head("PIC.GIF") + "(*) Skipped Virus Scan\r\n" +
                               log_savings("PIC.GIF", 6, 6) + log_upload_tail());
    EXPECT_EQ(board.tool_calls(), "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// A real file whose directory is deeper than the directory field holds is
// never cut into another directory: it is reported not found, with its path,
// and the run ends failed, since the upload was never looked at.
TEST_F(SingleUpload, DirectoryTooDeepIsReportedNotFound) {
    std::string dos;
    // Eight levels of nine characters each after "C:\UP\" make a directory of 6 + 72 = 78
    // characters. The file is written through the host path and passed to the program by the DOS
    // path.
    const std::string host = make_deep_directory(dos);
    write_file(host + "GAME.ZIP", game_zip);
    dos += "GAME.ZIP";

    const RunResult run = board.run({dos});

    CallerModel m;
    expect_banner(m, true);
    // The size is -1 although the file is there with 300 bytes, because the path is not looked up
    // in a shortened form.
    expect_size_line(m, "Processing %-12.12s ", "GAME.ZIP", -1);
    expect_not_found(m, "GAME.ZIP");
    expect_completed(m, "GAME.ZIP", -1, -1);
    expect_closing(m, 0, 0);
    EXPECT_EQ(run.caller, m.bytes);
    // The "Path too long" line with the full path is what tells this case from a file that does
    // not exist; the caller's screen is the same for both.
    EXPECT_EQ(board.log(),
              log_upload_head("GAME.ZIP") + "<*> GAME.ZIP Not Found!\r\n" +
                  "<*> Path too long: " + dos + "\r\n" +
                  "(*)     GAME.ZIP, Internal Error. Possible that file is full of ads.\r\n" +
                  "(*)                               or that file does not exist.\r\n" +
                  log_upload_tail());
    EXPECT_EQ(board.tool_calls(), "");
    // An upload that does not exist ends with 0 under the same options; the path that does not fit
    // is what makes this 7.
    EXPECT_EQ(run.exit_status, 7) << run.err;
    EXPECT_EQ(file_size(host + "GAME.ZIP"), 300);
}

// A link whose name holds a redirection: whatever the layer makes of it, no
// tool ever gets a line that redirects or splits the name.
TEST_F(SingleUpload, LinkNamedWithARedirectionRedirectsNothing) {
    put_upload("GAME.ZIP", game_zip);
    ASSERT_EQ(::symlink(upload("GAME.ZIP").c_str(), upload("x>out.zip").c_str()), 0);

    // The argument is the host path of the link, not a DOS path.
    const RunResult run = board.run({upload("x>out.zip")});

    EXPECT_EQ(board.tool_calls().find('>'), std::string::npos) << board.tool_calls();
    // A redirection could have created out.zip in the board's directory or beside the upload, so
    // both places are checked.
    EXPECT_FALSE(file_exists(board.path("out.zip")));
    EXPECT_FALSE(file_exists(upload("out.zip")));
    EXPECT_EQ(file_size(upload("GAME.ZIP")), 300);
    // The outcome is left open, so the exit status is not compared; the run just must not end by a
    // signal.
    EXPECT_EQ(run.signal, 0);
}

// A bare name is a file of the current directory, not of the root;
// C:\UPLOAD.ZIP is the root of the mapped drive. Where the board's
// directory is a mapped drive the layer names even a bare name by its drive,
// so the bare names run on a board that maps none.
struct WhereCase {
    const char* argument;
    // The name as the tools must receive it, in upper case and with a drive only if the argument
    // had one.
    const char* tool_path;
    bool map_drive;
};

// GoogleTest uses this operator to show the parameter of a failing case; without it the struct
// would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const WhereCase& c) {
    return out << c.argument;
}

class UploadWhere : public BoardTest, public ::testing::WithParamInterface<WhereCase> {};

TEST_P(UploadWhere, NamesTheFileTheSysopMeant) {
    // All cases mean this one file in the board's directory, which is also the root of C: when
    // that drive is mapped. Its five bytes are the sizes in the expected log.
    write_file(board.path("UPLOAD.ZIP"), "12345");
    std::vector<std::string> env;
    if (!GetParam().map_drive) {
        // Without a C: drive the directory has to be given relative to the current one, and the
        // session must be written again before the run to take effect.
        session.line(17) = "GFILES\\";
        board.write_session(session);
        env.push_back("KROSCAN_DRIVE_C");
    }
    const RunResult run = board.run({"-S", GetParam().argument}, env);

    EXPECT_EQ(board.tool_calls(), format("PKUNZIP -t %s\n"
                                         "PKUNZIP -o %s WORK\\\n"
                                         "SCAN /NOMEM /NOPAUSE /NOBREAK WORK\\*.*\n",
                                         GetParam().tool_path, GetParam().tool_path));
    EXPECT_EQ(board.log(), log_upload_head("UPLOAD.ZIP") + "(*) Passed Crc\r\n" +
                               "(*) Passed Virus Scan\r\n" + log_savings("UPLOAD.ZIP", 5, 5) +
                               log_upload_tail());
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// No name generator is given, so the cases are numbered; the arguments hold dots and backslashes,
// which a GoogleTest name may not contain.
INSTANTIATE_TEST_SUITE_P(Cases, UploadWhere,
                         ::testing::Values(WhereCase{"UPLOAD.ZIP", "UPLOAD.ZIP", false},
                                           WhereCase{"upload.zip", "UPLOAD.ZIP", false},
                                           WhereCase{"C:\\UPLOAD.ZIP", "C:\\UPLOAD.ZIP", true}));

} // namespace
} // namespace kro_test

namespace kro_test {
namespace {

// Which stages the options run, told by the tools they start.
struct OptionCase {
    // Becomes part of the test's name, so it may hold just letters, digits and underscores.
    const char* label;
    std::vector<std::string> options;
    std::string calls; // tool lines for C:\UP\GAME.ZIP
};

std::ostream& operator<<(std::ostream& out, const OptionCase& c) {
    return out << c.label;
}

// The three strings follow the order of the stages, test, comment, ads, so a case's expected calls
// are those of its stages joined in that order.
const std::string test_calls = "PKUNZIP -t C:\\UP\\GAME.ZIP\n"
                               "PKUNZIP -o C:\\UP\\GAME.ZIP WORK\\\n"
                               "SCAN /NOMEM /NOPAUSE /NOBREAK WORK\\*.*\n";
const std::string comment_calls = "PKZIP -kz C:\\UP\\GAME.ZIP\n";
const std::string ads_calls = "PKZIP -vb C:\\UP\\GAME.ZIP @C:\\GFILES\\KRO-SCAN.ADS\n"
                              "PKZIP -kd C:\\UP\\GAME.ZIP @C:\\GFILES\\KRO-SCAN.ADS\n";

class Options : public BoardTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(Options, RunOnlyTheStagesAskedFor) {
    put_upload("GAME.ZIP", "zip");
    std::vector<std::string> arguments = GetParam().options;
    // The options go before the file name on the command line.
    arguments.push_back("C:\\UP\\GAME.ZIP");
    const RunResult run = board.run(arguments);
    EXPECT_EQ(board.tool_calls(), GetParam().calls);
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// "-SC" runs the test stage alone, since the letters after the first are ignored; "/c" shows that
// a slash and lower case work too. Separate options add up, and an unknown one counts as none
// given, which means all stages.
INSTANTIATE_TEST_SUITE_P(
    Cases, Options,
    ::testing::Values(OptionCase{"none_means_all", {}, test_calls + comment_calls + ads_calls},
                      OptionCase{"all", {"-A"}, test_calls + comment_calls + ads_calls},
                      OptionCase{"test_only", {"-S"}, test_calls},
                      OptionCase{"letter_only_counts", {"-SC"}, test_calls},
                      OptionCase{"comment_only", {"/c"}, comment_calls},
                      OptionCase{"ads_only", {"-D"}, ads_calls},
                      OptionCase{"comment_and_ads", {"-C", "-D"}, comment_calls + ads_calls},
                      OptionCase{
                          "unknown_ignored", {"-X"}, test_calls + comment_calls + ads_calls}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.label; });

// Without the test option a missing upload passes: the stages that run
// skip a file that is not there, and only the sizes tell.
TEST_F(BoardTest, MissingUploadWithoutTestOptionPasses) {
    const RunResult run = board.run({"-C", "-D", "C:\\UP\\NONE.ZIP"});

    CallerModel m;
    expect_banner(m, true);
    expect_size_line(m, "Processing %-12.12s ", "NONE.ZIP", -1);
    expect_completed(m, "NONE.ZIP", -1, -1);
    // With no test stage nothing can fail the upload, so it counts as the one that passed and the
    // caller is thanked for it.
    expect_closing(m, 1, 0);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(),
              log_upload_head("NONE.ZIP") +
                  "(*)     NONE.ZIP, Internal Error. Possible that file is full of ads.\r\n" +
                  "(*)                               or that file does not exist.\r\n" +
                  log_upload_tail());
    EXPECT_EQ(board.tool_calls(), "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// With the test option a missing upload is not found and counts neither way.
TEST_F(BoardTest, MissingUploadWithTestOptionIsNotFound) {
    const RunResult run = board.run({"C:\\UP\\NONE.ZIP"});

    CallerModel m;
    expect_banner(m, true);
    expect_size_line(m, "Processing %-12.12s ", "NONE.ZIP", -1);
    expect_not_found(m, "NONE.ZIP");
    expect_completed(m, "NONE.ZIP", -1, -1);
    // Compare the run without the test option, which ends in 1 and 0 for the same file: the test
    // stage is what notices that it is not there.
    expect_closing(m, 0, 0);
    EXPECT_EQ(run.caller, m.bytes);
    EXPECT_EQ(board.log(),
              log_upload_head("NONE.ZIP") + "<*> NONE.ZIP Not Found!\r\n" +
                  "(*)     NONE.ZIP, Internal Error. Possible that file is full of ads.\r\n" +
                  "(*)                               or that file does not exist.\r\n" +
                  log_upload_tail());
    EXPECT_EQ(board.tool_calls(), "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

} // namespace
} // namespace kro_test

namespace kro_test {
namespace {

// A name from outside that DOS could not hold, or that would add a word or
// a redirection to a tool's command line, reaches the tools by its alias.
struct AliasCase {
    const char* label;
    // The name on the host; it is used both to create the file and, within its host path, as the
    // argument.
    const char* host_name;
};

std::ostream& operator<<(std::ostream& out, const AliasCase& c) {
    return out << c.label;
}

class OutsideNames : public BoardTest, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(OutsideNames, ReachTheToolsAsOneDosWord) {
    // Six bytes, compared again after the run to show that the upload was not overwritten.
    put_upload(GetParam().host_name, "zipped");
    const RunResult run = board.run({"-S", upload(GetParam().host_name)});

    const std::string calls = board.tool_calls();
    // The first call is the CRC test. If no tool was started this is an empty string, which the
    // pattern below does not match.
    const std::string first = calls.substr(0, calls.find('\n'));
    // The whole line must match, so an extra word or a redirection after the name fails. The part
    // before ".ZIP" is one to eight characters: MYGAME~1.ZIP would fit, "My Game.zip" would not,
    // for its blank and its lower case.
    const std::regex one_word(R"(PKUNZIP -t C:\\UP\\[A-Z0-9_~-]{1,8}\.ZIP)");
    EXPECT_TRUE(std::regex_match(first, one_word)) << calls;
    // Checks the later calls as well: the unpacking must not fall back to the outside name.
    EXPECT_EQ(calls.find(GetParam().host_name), std::string::npos) << calls;
    EXPECT_FALSE(file_exists(board.path("out.zip")));
    EXPECT_FALSE(file_exists(upload("out.zip")));
    EXPECT_EQ(file_size(upload(GetParam().host_name)), 6);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // The two lines must stand directly one after the other, so a message logged between test and
    // scan would fail this.
    EXPECT_NE(board.log().find("(*) Passed Crc\r\n(*) Passed Virus Scan\r\n"), std::string::npos)
        << board.log();
}

// The blank would split the name into two words, and ">" and "<" would redirect output and input.
// LongGameName has 12 characters where DOS holds 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideNames,
    ::testing::Values(AliasCase{"space", "My Game.zip"}, AliasCase{"redirection", "x>out.zip"},
                      AliasCase{"input", "x<in.zip"}, AliasCase{"long_name", "LongGameName.zip"}),
    [](const ::testing::TestParamInfo<AliasCase>& info) { return info.param.label; });

} // namespace
} // namespace kro_test
