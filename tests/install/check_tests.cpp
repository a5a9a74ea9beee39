// kro-install --check, one check at a time: each line says ok, warn or FAIL
// as the board stands, with what to do where it is not ok.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "install/check_places.h"
#include "install/check_programs.h"
#include "install/check_scanner.h"
#include "install/check_settings.h"
#include "install/check_wwiv5.h"
#include "install/upload_cmd.h"
#include "tests/install/check_report_text.h"
#include "tests/support/temp_dir.h"

namespace {

using install_test::lines_of;
using kro_test::make_directory;
using kro_test::write_file;

// Calls the parts of the check directly, with a board, a home or a database laid out in a
// temporary directory, and compares the lines they add to a CheckReport. The tests go from
// wwiv.ini and gfiles through the settings file, the programs and the signatures to the places the
// board's user writes in and the free disk space. Those that depend on settings build on this
// fixture, which clears the board's settings from the environment before and after each test,
// because a value set there counts instead of the file's.
class BoardSettingsUnset : public ::testing::Test {
  protected:
    // Walks the table of known settings rather than a list of its own, so a setting added to that
    // table is cleared here too.
    void SetUp() override {
        for (const protocol::Setting* setting : protocol::board_settings) {
            unsetenv(setting->name);
        }
    }
    // Clearing again takes away what a test put in with setenv, which would otherwise reach later
    // tests of the same process.
    void TearDown() override { SetUp(); }
};

// --- wwiv.ini and gfiles -------------------------------------------------------

struct IniCase {
    // Also the ending of the test's name, so it holds letters, digits and underscores only.
    const char* label;
    const char* ini;      // "@" stands for the scanner's event line
    const char* expected; // a line of the report
};

std::ostream& operator<<(std::ostream& out, const IniCase& c) {
    return out << c.label;
}

class WwivIniCheck : public ::testing::TestWithParam<IniCase> {};

TEST_P(WwivIniCheck, SaysWhatRunsAfterAnUpload) {
    kro_test::TempDir dir("kro-check-ini");
    make_directory(dir / "gfiles");
    Wwiv5Board board;
    board.root = dir.path();
    // The directory is made but stays empty, so every case also reports the missing KRO-SCAN.CMT
    // and KRO-SCAN.ADS; two cases look for just those lines.
    board.gfiles = dir / "gfiles";
    const std::string home = dir / "kroscan";
    // The home is never created: this check compares the command's text, and whether the program
    // is there is left to check_programs.
    const std::string ours = upload_cmd_value(home + "/kro-wwiv5-event");
    std::string ini = GetParam().ini;
    // Each search starts over from the front, so the loop ends only if the line put in has no @ of
    // its own.
    for (size_t at = ini.find('@'); at != std::string::npos; at = ini.find('@')) {
        ini.replace(at, 1, ours);
    }
    board.ini = ini;
    CheckReport report;
    check_wwiv5_lines(board, home, report);
    std::string expected = GetParam().expected;
    // ROOT becomes the temporary directory, whose name is known only at run time. The path itself
    // must not contain the word, or the loop would go on for ever.
    for (size_t at = expected.find("ROOT"); at != std::string::npos; at = expected.find("ROOT")) {
        expected.replace(at, 4, dir.path());
    }
    EXPECT_NE(lines_of(report).find(expected), std::string::npos) << lines_of(report);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WwivIniCheck,
    ::testing::Values(
        IniCase{"ours", "[WWIV]\nUPLOAD_CMD = @\n",
                "ok UPLOAD_CMD: [WWIV] (wwiv.ini line 2) runs ROOT/kroscan/kro-wwiv5-event with "
                "every code quoted\n"},
        IniCase{"none", "[WWIV]\nSYSTEMNAME = X\n",
                "FAIL UPLOAD_CMD: none in [WWIV] of ROOT/wwiv.ini: no upload is scanned: run "
                "kro-install --wwiv5 ROOT\n"},
        IniCase{"another_command", "[WWIV]\nUPLOAD_CMD = /bbs/scan.sh %1 %2 %3\n",
                "FAIL UPLOAD_CMD: [WWIV] (wwiv.ini line 2) runs /bbs/scan.sh %1 %2 %3, not the "
                "scanner's event: run kro-install --wwiv5 ROOT\n"},
        IniCase{"ours_then_another_which_wwiv_reads",
                "[WWIV]\nUPLOAD_CMD = @\nUPLOAD_CMD = /bbs/scan.sh\n",
                "FAIL UPLOAD_CMD: [WWIV] (wwiv.ini line 3) runs /bbs/scan.sh"},
        IniCase{"only_in_another_section", "[WWIV]\n[OTHER]\nUPLOAD_CMD = @\n",
                "FAIL UPLOAD_CMD: none in [WWIV]"},
        IniCase{"a_node_of_its_own",
                "[WWIV]\nUPLOAD_CMD = @\n\n[WWIV-3]\nUPLOAD_CMD = /bbs/old.sh %1 ; old\n",
                "FAIL UPLOAD_CMD: [WWIV-3] (wwiv.ini line 5) sets an UPLOAD_CMD of its own, so "
                "node 3 runs /bbs/old.sh %1 instead: remove that line\n"},
        IniCase{"a_node_with_ours", "[WWIV]\nUPLOAD_CMD = @\n[WWIV-2]\nUPLOAD_CMD = @\n",
                "ok UPLOAD_CMD: [WWIV-2] (wwiv.ini line 4) runs the scanner's event too\n"},
        IniCase{"stdio_spawn", "[WWIV]\nUPLOAD_CMD = @\nSPAWNOPT[ULCHK] = STDIO\n",
                "warn SPAWNOPT[ULCHK]: [WWIV] (wwiv.ini line 3) is STDIO: it drops NOHUP"},
        IniCase{"no_comment_file", "[WWIV]\nUPLOAD_CMD = @\n",
                "FAIL gfiles: no KRO-SCAN.CMT in ROOT/gfiles: put the comment stamped into ARJ "
                "and ZIP archives there\n"},
        IniCase{"no_ad_list", "[WWIV]\nUPLOAD_CMD = @\n",
                "FAIL gfiles: no KRO-SCAN.ADS in ROOT/gfiles"}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return info.param.label; });

TEST(GfilesCheck, FindsTheCommentAndTheAdListWhateverTheirCase) {
    kro_test::TempDir dir("kro-check-gfiles");
    make_directory(dir / "gfiles");
    // The file is in lower case while the report names it in upper case: the search ignores case
    // and prints the name it looked for.
    write_file(dir / "gfiles/kro-scan.cmt", "Uploaded to My BBS\r\n");
    // An empty ad list is enough to count as there.
    write_file(dir / "gfiles/KRO-SCAN.ADS", "");
    Wwiv5Board board;
    board.root = dir.path();
    board.gfiles = dir / "gfiles";
    CheckReport report;
    check_wwiv5_lines(board, dir / "kroscan", report);
    const std::string text = lines_of(report);
    EXPECT_NE(text.find("ok gfiles: " + board.gfiles + " (line 17"), std::string::npos) << text;
    EXPECT_NE(text.find("ok gfiles: KRO-SCAN.CMT is there\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ok gfiles: KRO-SCAN.ADS is there\n"), std::string::npos) << text;
    // board.ini was never filled, so other lines of the report may FAIL; only those about gfiles
    // matter here.
    EXPECT_EQ(text.find("FAIL gfiles"), std::string::npos) << text;
}

TEST(GfilesCheck, AMissingDirectoryFails) {
    kro_test::TempDir dir("kro-check-gfiles");
    Wwiv5Board board;
    board.root = dir.path();
    // The path is set but the directory is not made, so the FAIL has to be about the directory
    // itself and not only about the files in it.
    board.gfiles = dir / "gfiles";
    CheckReport report;
    check_wwiv5_lines(board, dir / "kroscan", report);
    EXPECT_NE(lines_of(report).find("FAIL gfiles: " + board.gfiles +
                                    " (line 17 of the chain file WWIV writes) is not a directory"),
              std::string::npos);
}

// --- the settings file -----------------------------------------------------------

class SettingsCheck : public BoardSettingsUnset {};

TEST_F(SettingsCheck, NamesEveryProblemByItsLineAsAFail) {
    kro_test::TempDir home("kro-check-settings");
    write_file(home / "kro-scan.conf", "KROSCAN_TOOL_TIMEOUT = 60\nKROSCAN_TIMEOUT = 5\n"
                                       "KROSCAN_LINE_STALL_S = 0\n");
    SettingsFile settings;
    CheckReport report;
    check_settings(home.path(), settings, report);
    const std::string text = lines_of(report);
    EXPECT_NE(text.find("FAIL settings: " + home.path() +
                        "/kro-scan.conf line 2: unknown setting KROSCAN_TIMEOUT"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("FAIL settings: " + home.path() +
                        "/kro-scan.conf line 3: KROSCAN_LINE_STALL_S = 0: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("until it is mended the event quarantines every upload"),
              std::string::npos);
    // One problem is enough to withhold the ok line from the file, though its first line is good.
    EXPECT_EQ(report.count(CheckLevel::ok), 0U);
    EXPECT_EQ(settings.values.size(), 1U);
}

TEST_F(SettingsCheck, ReadsAGoodFileAndSaysWhatTheEnvironmentChanges) {
    kro_test::TempDir home("kro-check-settings");
    write_file(home / "kro-scan.conf", "KROSCAN_TOOL_TIMEOUT = 60\nKROSCAN_EVENT_TIMEOUT = 600\n");
    setenv("KROSCAN_EVENT_TIMEOUT", "1200", 1);
    // This is no number, and the file does not name the setting either: the word is passed over,
    // the default counts, and the report warns.
    setenv("KROSCAN_LINE_STALL_S", "forever", 1);
    SettingsFile settings;
    CheckReport report;
    check_settings(home.path(), settings, report);
    const std::string text = lines_of(report);
    EXPECT_NE(text.find("ok settings: " + home.path() +
                        "/kro-scan.conf reads without error (KROSCAN_TOOL_TIMEOUT, "
                        "KROSCAN_EVENT_TIMEOUT)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ok settings: KROSCAN_EVENT_TIMEOUT=1200 in this environment counts "
                        "instead of the file's line 2"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("warn settings: KROSCAN_LINE_STALL_S=forever in this environment is no "
                        "value of it (read by KRO-SCAN): the default counts"),
              std::string::npos)
        << text;
}

TEST_F(SettingsCheck, AMissingFileIsAWarningOfDefaults) {
    kro_test::TempDir home("kro-check-settings");
    SettingsFile settings;
    CheckReport report;
    check_settings(home.path(), settings, report);
    EXPECT_NE(lines_of(report).find("warn settings: no " + home.path() +
                                    "/kro-scan.conf: every setting at its default"),
              std::string::npos);
}

// --- the programs in the home ------------------------------------------------

TEST(ProgramsCheck, ComparesEveryProgramWithWhatWouldBeCopied) {
    kro_test::TempDir dir("kro-check-programs");
    make_directory(dir / "payload");
    make_directory(dir / "home");
    // Short texts will do for programs because the check compares contents; nothing here could be
    // run.
    write_file(dir / "payload/kro-scan", "the program");
    write_file(dir / "payload/kro-tool", "the adapters");
    write_file(dir / "payload/kro-wwiv5-event", "the event");
    write_file(dir / "payload/kro-status-event", "the status event");
    // The fields go in the order program, tool, event, status_event. All four are given as the
    // same type, so a swapped pair would still compile and compare the wrong files.
    const Payload payload{dir / "payload/kro-scan", dir / "payload/kro-tool",
                          dir / "payload/kro-wwiv5-event", dir / "payload/kro-status-event"};
    // The settings record is 256 bytes long, opens with the bytes F9 FA F9 FA and follows the
    // program in the installed KRO-SCAN.EXE, which is therefore 256 bytes longer than the
    // payload's kro-scan.
    std::string record(256, '\0');
    record[0] = '\xF9';
    record[1] = '\xFA';
    record[2] = '\xF9';
    record[3] = '\xFA';
    write_file(dir / "home/KRO-SCAN.EXE", "the program" + record);
    // The six adapters are copies of one payload file, kro-tool, under six names.
    for (const char* tool : {"ARJ", "PKZIP", "PKUNZIP", "LHA", "ZOO", "SCAN"}) {
        write_file(dir / "home" + "/" + tool, "the adapters");
    }
    write_file(dir / "home/kro-wwiv5-event", "the event");
    // A new report for each call, so that lines from an earlier state of the home cannot satisfy a
    // later search.
    auto check = [&] {
        CheckReport report;
        check_programs(dir / "home", "kro-install --wwiv5 /bbs", payload, true, "",
                       "kro-wwiv5-event", payload.event, report);
        return lines_of(report);
    };
    // Compared whole: a home in order gives this one line and nothing else. The / binds tighter
    // than the +, so the path is joined before the texts around it.
    EXPECT_EQ(check(), "ok programs: KRO-SCAN.EXE (with its settings record), the six adapters "
                       "and kro-wwiv5-event are those of " +
                           dir / "payload" + "\n");

    // Three faults at once: SCAN and the program have other bytes, the program with its record
    // intact, and the event is gone.
    write_file(dir / "home/SCAN", "an older adapter");
    write_file(dir / "home/KRO-SCAN.EXE", "the older program" + record);
    unlink((dir / "home/kro-wwiv5-event").c_str());
    const std::string text = check();
    // Missing files get a line of their own, apart from those that differ, and the advice repeats
    // the command passed in.
    EXPECT_NE(text.find("FAIL programs: missing from " + dir / "home" +
                        ": kro-wwiv5-event: run kro-install --wwiv5 /bbs again\n"),
              std::string::npos)
        << text;
    // The files that differ share one line, with KRO-SCAN.EXE first.
    EXPECT_NE(text.find("FAIL programs: KRO-SCAN.EXE SCAN in " + dir / "home" +
                        " differ from those of " + dir / "payload"),
              std::string::npos)
        << text;

    // The program's bytes without a record behind them are not what the
    // set-up leaves.
    write_file(dir / "home/KRO-SCAN.EXE", "the program");
    // SCAN is still the older adapter from above, so both names are expected. The program's own
    // bytes match again, and only the absent record keeps it on the line.
    EXPECT_NE(check().find("FAIL programs: KRO-SCAN.EXE SCAN in"), std::string::npos);
}

// A Synchronet board's home holds the status event, held against the
// payload's status event, never against the WWIV 5 one.
TEST(ProgramsCheck, HoldsTheBoardsOwnEventAgainstItsOwnProgram) {
    kro_test::TempDir dir("kro-check-programs");
    make_directory(dir / "payload");
    make_directory(dir / "home");
    // Nothing exists at these paths yet; the writes below go through the payload's own fields,
    // which ties each text to the field it is compared as.
    const Payload payload{dir / "payload/kro-scan", dir / "payload/kro-tool",
                          dir / "payload/kro-wwiv5-event", dir / "payload/kro-status-event"};
    write_file(payload.program, "the program");
    write_file(payload.tool, "the adapters");
    write_file(payload.event, "the WWIV 5 event");
    write_file(payload.status_event, "the status event");
    std::string record(256, '\0');
    // The same four opening bytes as in the test above; the other 252 stay zero.
    std::memcpy(record.data(), "\xF9\xFA\xF9\xFA", 4);
    write_file(dir / "home/KRO-SCAN.EXE", "the program" + record);
    for (const char* tool : {"ARJ", "PKZIP", "PKUNZIP", "LHA", "ZOO", "SCAN"}) {
        write_file(dir / "home" + "/" + tool, "the adapters");
    }
    auto check = [&] {
        CheckReport report;
        // The name looked for in the home and the payload file it is held against are passed
        // together. The home lacks kro-wwiv5-event throughout, and that is no fault on this board.
        check_programs(dir / "home", "kro-install --synchronet /sbbs/ctrl", payload, true, "",
                       "kro-status-event", payload.status_event, report);
        return lines_of(report);
    };
    EXPECT_NE(check().find("FAIL programs: missing from " + dir / "home" + ": kro-status-event"),
              std::string::npos);
    // These are the bytes of payload.event, so a check that compared with the wrong source would
    // pass here instead of reporting a difference.
    write_file(dir / "home/kro-status-event", "the WWIV 5 event");
    EXPECT_NE(check().find("FAIL programs: kro-status-event in " + dir / "home" + " differ"),
              std::string::npos);
    write_file(dir / "home/kro-status-event", "the status event");
    EXPECT_EQ(check(), "ok programs: KRO-SCAN.EXE (with its settings record), the six adapters "
                       "and kro-status-event are those of " +
                           dir / "payload" + "\n");
}

// --- signatures, clamd, the Debian programs ------------------------------------

// A ClamAV database file's header with its creation time.
std::string cvd_header(const char* name, time_t created) {
    // Colons part the fields, which is why the time in the text is written 06-20. That date is the
    // same in every file, whatever created says, so the ages the tests expect can come only from
    // the last field, the creation time in seconds.
    std::string header = std::string("ClamAV-VDB:24 Dec 2026 06-20 +0000:27000:2000000:90:") +
                         "0123456789abcdef0123456789abcdef:" + name +
                         "sig:builder:" + std::to_string(created);
    // A ClamAV database header fills 512 bytes; blanks pad it out before the data begins.
    header.resize(512, ' ');
    return header + "the signatures";
}

struct AgeCase {
    const char* label;
    long daily_days; // -1: no daily database
    long main_days;  // -1: no main database
    // False means that no age can be told; days and what are then not compared.
    bool dated;
    long days;
    const char* what;
};

std::ostream& operator<<(std::ostream& out, const AgeCase& c) {
    return out << c.label;
}

class SignatureAge : public ::testing::TestWithParam<AgeCase> {};

TEST_P(SignatureAge, IsTheDailyDatabasesAgeByItsHeader) {
    const AgeCase& c = GetParam();
    kro_test::TempDir db("kro-check-db");
    // A fixed clock, passed in as an argument, gives the same ages on every run.
    const time_t now = 1798000000;
    if (c.daily_days >= 0) {
        // The 100 seconds push the age just past a whole number of days: for 12 days it is 1036900
        // seconds, which holds 86400 twelve times with 100 left over.
        write_file(db / "daily.cld", cvd_header("daily", now - c.daily_days * 86400 - 100));
    }
    if (c.main_days >= 0) {
        write_file(db / "main.cvd", cvd_header("main", now - c.main_days * 86400 - 100));
    }
    // Present in every case. A plain signature file has no dated header, so it must neither give
    // an age nor hide that of the others.
    write_file(db / "local.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature\n");
    long days = -1;
    std::string what;
    EXPECT_EQ(signature_age_days(db.path(), now, days, what), c.dated);
    if (c.dated) {
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(what, c.what);
    }
}

// The daily database decides wherever there is one: beside a main of 30 days it gives 1, and
// beside a main of 0 days it still gives 12. Only without it does main.cvd count, and with neither
// there is no age.
INSTANTIATE_TEST_SUITE_P(Cases, SignatureAge,
                         ::testing::Values(AgeCase{"fresh_daily", 1, 30, true, 1, "daily.cld"},
                                           AgeCase{"old_daily", 12, 0, true, 12, "daily.cld"},
                                           AgeCase{"main_alone", -1, 3, true, 3, "main.cvd"},
                                           AgeCase{"signatures_of_ones_own", -1, -1, false, 0, ""}),
                         [](const ::testing::TestParamInfo<AgeCase>& info) {
                             return info.param.label;
                         });

class ScannerCheck : public BoardSettingsUnset {};

// Naming a database turns clamd off, so the report holds an ok line for the unused daemon as well
// as the FAIL for a path with nothing behind it.
TEST_F(ScannerCheck, ANamedDatabaseThatIsNotThereFails) {
    const SettingsFile settings =
        read_settings_text("KROSCAN_CLAMAV_DB = /nonexistent/kro-scan/signatures\n");
    CheckReport report;
    check_scanner(settings, report);
    const std::string text = lines_of(report);
    EXPECT_NE(text.find("ok clamd: not used: KROSCAN_CLAMAV_DB is set"), std::string::npos) << text;
    EXPECT_NE(text.find("FAIL signatures: none at /nonexistent/kro-scan/signatures "
                        "(KROSCAN_CLAMAV_DB): SCAN fails every upload"),
              std::string::npos)
        << text;
}

TEST_F(ScannerCheck, ANamedDatabaseThatIsThereIsOk) {
    const std::string test_db = std::string(KROSCAN_SOURCE_DIR) + "/tools/signatures/kro-test.hdb";
    const SettingsFile settings = read_settings_text("KROSCAN_CLAMAV_DB = " + test_db + "\n");
    CheckReport report;
    check_scanner(settings, report);
    const std::string text = lines_of(report);
    // A signature file without a dated header is ok as it stands, with no age given.
    EXPECT_NE(text.find("ok signatures: " + test_db +
                        " (KROSCAN_CLAMAV_DB): signatures of "
                        "their own"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("FAIL signatures"), std::string::npos) << text;
}

TEST_F(ScannerCheck, AnOldDailyDatabaseIsAWarning) {
    kro_test::TempDir db("kro-check-db");
    // check_scanner takes no clock, so the age is counted back from the present: 9 days and 100
    // seconds, past the week after which the report warns.
    write_file(db / "daily.cvd", cvd_header("daily", time(nullptr) - 9 * 86400 - 100));
    const SettingsFile settings = read_settings_text("KROSCAN_CLAMAV_DB = " + db.path() + "\n");
    CheckReport report;
    check_scanner(settings, report);
    EXPECT_NE(lines_of(report).find("warn signatures: " + db.path() +
                                    " (KROSCAN_CLAMAV_DB): daily.cvd from 9 days ago, older "
                                    "than a week: sudo freshclam"),
              std::string::npos)
        << lines_of(report);
}

TEST_F(ScannerCheck, AClamdConfigurationWithoutTheAlertsIsNeverUsed) {
    kro_test::TempDir dir("kro-check-clamd");
    // Neither AlertEncrypted nor AlertExceedsMax is set. The report has to give that as the
    // reason, though nothing listens on the socket either.
    write_file(dir / "clamd.conf", "LocalSocket " + dir / "clamd.ctl" + "\n");
    const SettingsFile settings =
        read_settings_text("KROSCAN_CLAMD_CONF = " + dir / "clamd.conf" + "\n");
    CheckReport report;
    check_scanner(settings, report);
    EXPECT_NE(lines_of(report).find("warn clamd: none SCAN may use (" + dir / "clamd.conf" +
                                    ": lacks AlertEncrypted yes or AlertExceedsMax yes): SCAN "
                                    "runs clamscan"),
              std::string::npos)
        << lines_of(report);
}

TEST_F(ScannerCheck, AClamdThatDoesNotAnswerIsPassedOver) {
    kro_test::TempDir dir("kro-check-clamd");
    // Both alerts are on, so the configuration itself is accepted. No daemon was started and
    // clamd.ctl does not exist, so what is left to fail is the answer.
    write_file(dir / "clamd.conf",
               "LocalSocket " + dir / "clamd.ctl" + "\nAlertEncrypted yes\nAlertExceedsMax yes\n");
    const SettingsFile settings =
        read_settings_text("KROSCAN_CLAMD_CONF = " + dir / "clamd.conf" + "\n");
    CheckReport report;
    check_scanner(settings, report);
    EXPECT_NE(lines_of(report).find("warn clamd: none SCAN may use (" + dir / "clamd.conf" +
                                    ": its daemon does not answer)"),
              std::string::npos)
        << lines_of(report);
}

// --- the places the BBS's user writes in -------------------------------------

struct PlaceCase {
    const char* label;
    // The bits of the directory being judged; parent_mode holds those of the directory above it,
    // which stays root's.
    unsigned dir_mode;
    bool owned_by_user;
    bool group_of_user;
    unsigned parent_mode;
    bool writable;
};

std::ostream& operator<<(std::ostream& out, const PlaceCase& c) {
    return out << c.label;
}

class WritableByTheBoardsUser : public ::testing::TestWithParam<PlaceCase> {};

// The board's user is another account than the one that runs the check
// (root, which sets a board up for its owner).
TEST_P(WritableByTheBoardsUser, ByItsPermissionBitsAndEveryDirectoryOnTheWay) {
    // Only root may give a directory to another account, so a run under any other user is skipped
    // rather than failed.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give the directories to another user";
    }
    const PlaceCase& c = GetParam();
    kro_test::TempDir dir("kro-check-places");
    // Bare numbers are enough: chown does not ask whether an account has them.
    const uid_t uid = 64000;
    const gid_t gid = 64000;
    make_directory(dir / "board");
    make_directory(dir / "board/area");
    // chmod sets the bits exactly as the case names them, whereas a mode given at creation would
    // pass through the umask.
    ASSERT_EQ(chmod((dir / "board").c_str(), c.parent_mode), 0);
    ASSERT_EQ(chmod((dir / "board/area").c_str(), c.dir_mode), 0);
    ASSERT_EQ(
        chown((dir / "board/area").c_str(), c.owned_by_user ? uid : 0, c.group_of_user ? gid : 0),
        0);
    // The way down leads through the temporary directory, so it has to be open to others; closed,
    // it would make every case come out as not writable.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    BoardUser user;
    user.uid = uid;
    user.gid = gid;
    user.name = "bbs";
    // The process is root, whom the kernel lets write almost anywhere, so the answer has to be
    // worked out for the user's ids and not by trying a write.
    EXPECT_EQ(writable_by(user, dir / "board/area"), c.writable);
}

// Making a file in a directory takes both write and search permission: 0500 lacks the first and
// 0600 the second, so both fail even for the owner. In roots_for_all neither owner nor group
// matches, and the bits for others decide. In the last case the directory alone would do, being
// the user's own with 0700, but its parent is root's with 0700 and the user cannot pass through
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritableByTheBoardsUser,
    ::testing::Values(PlaceCase{"its_own", 0700, true, false, 0755, true},
                      PlaceCase{"its_own_without_write", 0500, true, false, 0755, false},
                      PlaceCase{"its_own_without_search", 0600, true, false, 0755, false},
                      PlaceCase{"its_groups", 0770, false, true, 0755, true},
                      PlaceCase{"its_groups_read_only", 0750, false, true, 0755, false},
                      PlaceCase{"roots_for_all", 0777, false, false, 0755, true},
                      PlaceCase{"roots_alone", 0755, false, false, 0755, false},
                      PlaceCase{"behind_a_closed_directory", 0700, true, false, 0700, false}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.label; });

TEST(PlacesCheck, AQuarantineNotYetMadeIsFineWhereItsParentIsWritable) {
    kro_test::TempDir dir("kro-check-places");
    BoardUser user;
    // The user is the one running the test, who can write in the temporary directory, so this test
    // works without root.
    user.uid = geteuid();
    user.gid = getegid();
    user.name = "me";
    CheckReport report;
    // The third field says whether a missing place may be made later. The quarantine is therefore
    // judged by its parent, the temporary directory, while the file area has to exist already, and
    // dloads/ was never made.
    check_places(user,
                 {{"the quarantine", dir / "quarantine", true},
                  {"the file area Sysop", dir / "dloads/sysop", false}},
                 report);
    const std::string text = lines_of(report);
    EXPECT_NE(text.find("ok places: writable by me: the quarantine (made when first needed)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("FAIL places: the file area Sysop " + dir / "dloads/sysop" + " is not there"),
        std::string::npos)
        << text;
}

class FreeSpaceCheck : public BoardSettingsUnset {};

TEST_F(FreeSpaceCheck, WeighsTheFreeSpaceAgainstTheExtractionLimit) {
    kro_test::TempDir home("kro-check-disk");
    CheckReport small;
    // A limit of 1 MiB is below the free space of practically any disk the tests run on.
    check_free_space(home.path(), read_settings_text("KROSCAN_EXTRACT_LIMIT_MB = 1\n"), small);
    EXPECT_NE(lines_of(small).find("ok disk: "), std::string::npos) << lines_of(small);
    EXPECT_NE(lines_of(small).find("the extraction limit of 1 MiB"), std::string::npos);
    CheckReport huge;
    // 1073741824 MiB is 2^30 times 2^20 bytes, or 2^50, which is 1 PiB and more than the disk is
    // expected to have free. In 32 bits that product would wrap to 0, and the warning would not
    // come.
    check_free_space(home.path(), read_settings_text("KROSCAN_EXTRACT_LIMIT_MB = 1073741824\n"),
                     huge);
    EXPECT_NE(lines_of(huge).find("warn disk: only "), std::string::npos) << lines_of(huge);
}

} // namespace
