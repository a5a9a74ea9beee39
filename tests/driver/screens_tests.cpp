/*
 * Compares the driver's screens with the exact text expected on the console and in the log. The
 * closing screen runs from a table of counts: a case fills the shared counters and session_info,
 * calls show_closing, and rebuilds the expected screen in a CallerModel in output order. The
 * banner, usage and not-found screens have tests of their own, which call one function and read
 * the console back. Counts, caller and upload data live in globals, so they must be set before the
 * call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/screens.h"
#include "tests/driver/driver_fixture.h"
#include "tests/support/caller_model.h"

namespace kro_test {
namespace {

struct ClosingCase {
    const char* label;
    int passed;
    int failed;
    const char* sysop;
    const char* bbs;
    bool sysop_line;
    bool thanks_line;        // the extra centred thanks of a count of 2 or more
    std::string passed_line; // empty: none
    std::string message;
    std::string log;
};

std::ostream& operator<<(std::ostream& out, const ClosingCase& c) {
    return out << c.label;
}

class Closing : public DriverTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(Closing, TellsTheCallerByTheCounts) {
    const ClosingCase& c = GetParam();
    passed_count = static_cast<int16_t>(c.passed);
    failed_count = static_cast<int16_t>(c.failed);
    std::snprintf(session_info.sysop_name, sizeof session_info.sysop_name, "%s", c.sysop);
    std::snprintf(session_info.bbs_name, sizeof session_info.bbs_name, "%s", c.bbs);

    show_closing();

    CallerModel m(false, 80);
    m.text("\r\n\n");
    if (c.sysop_line) {
        m.centered(std::string("Your SysOp, ") + c.sysop);
    }
    m.text(" \r\n");
    if (c.thanks_line) {
        m.centered("Thanks you for the Virus Free upload.\n");
    }
    if (!c.passed_line.empty()) {
        m.centered(c.passed_line);
    }
    m.centered(c.message);
    m.text(" \r\n");
    m.centered(std::string("Returning to ") + c.bbs);
    EXPECT_EQ(console_text(), m.bytes);
    EXPECT_EQ(log_text(), c.log);
}

// The total of both counts picks the form. 0 or 1 gives a single sentence and an empty log; 2 or
// more gives a line for each count and logs both. The extra thanks also needs a passed file, so 0
// passed and 2 failed goes without it. Screen counts have two digits and log counts do not, and
// just 1 takes the singular: "01 File" on the screen, "1 File" in the log.
INSTANTIATE_TEST_SUITE_P(
    Cases, Closing,
    ::testing::Values(
        ClosingCase{"nothing_counted", 0, 0, "Sysop", "Board", false, false, "",
                    "Informs you that no uploads were detected.", ""},
        ClosingCase{"one_rejected", 0, 1, "Sysop", "Board", true, false, "",
                    "Regrets to inform you that your upload was rejected.", ""},
        ClosingCase{"one_passed", 1, 0, "Sysop", "Board", true, false, "",
                    "Thanks you for the Virus Free upload.", ""},
        ClosingCase{"three_passed_batch", 3, 0, "Sysop", "Board", true, true,
                    "Recognizes that 03 Files passed.\r\n", "Realizes that 00 Files failed.\r\n",
                    "(*) 3 Files passed.\r\n(*) 0 Files failed.\r\n"},
        ClosingCase{"one_and_one", 1, 1, "Sysop", "Board", true, true,
                    "Recognizes that 01 File passed.\r\n", "Realizes that 01 File failed.\r\n",
                    "(*) 1 File passed.\r\n(*) 1 File failed.\r\n"},
        ClosingCase{"two_failed", 0, 2, "Sysop", "Board", true, false,
                    "Recognizes that 00 Files passed.\r\n", "Realizes that 02 Files failed.\r\n",
                    "(*) 0 Files passed.\r\n(*) 2 Files failed.\r\n"},
        ClosingCase{"empty_names", 1, 0, "", "", true, false, "",
                    "Thanks you for the Virus Free upload.", ""}),
    [](const ::testing::TestParamInfo<ClosingCase>& info) { return info.param.label; });

class Screens : public DriverTest {};

TEST_F(Screens, BannerCarriesTheVersionByteAndNoCallerLineWhenLocal) {
    show_banner();
    CallerModel m(false, 80);
    m.text("\r\n\n");
    // \xE1 stays last in its literal, because a hex escape takes in whatever hex digits follow it.
    m.centered("KRO-SCAN.EXE - Upload File Scanner - Version 3.00\xE1");
    m.text("\r\n\r\n\r\n");
    EXPECT_EQ(console_text(), m.bytes);
}

TEST_F(Screens, BannerShowsTheCurrentCallerOnTheConsole) {
    session_info.remote_active = 1; // no link open: the console alone shows it
    std::snprintf(session_info.alias, sizeof session_info.alias, "%s", "SOME ONE");
    session_info.user_number = 42;
    show_banner();
    const std::string text = console_text();
    EXPECT_NE(text.find("\r\n\r\n\r\nCurrent User -> SOME ONE #42\r\n\n"), std::string::npos)
        << text;
}

TEST_F(Screens, UsageFollowsTheBanner) {
    show_usage();
    const std::string text = console_text();
    const std::string usage = " Usage: KRO-SCAN [options] FileName|[-@ListFile]\n\n"
                              "          -S : CRC And Virus Test\n"
                              "          -C : Add/Update File Comment\n"
                              "          -D : Remove BBS Ads From File\n\n"
                              "          -A : All Options Enabled. (Default)\n\n";
    // Without this check a shorter text would make the unsigned subtraction below wrap, and substr
    // would throw instead of showing what was printed.
    ASSERT_GE(text.size(), usage.size());
    EXPECT_EQ(text.substr(text.size() - usage.size()), usage);
    EXPECT_NE(text.find("Version 3.00\xE1"), std::string::npos);
}

TEST_F(Screens, NotFoundShowsAndLogsTheUpperCasedName) {
    std::strcpy(upload_table[3].name, "game.zip");
    show_not_found(3);
    // The console still has the name as it was stored, while the log and the table have it in
    // capitals: the name is upper-cased in place after the console line has used it.
    EXPECT_EQ(console_text(), "game.zip Was Not Found\r\n");
    EXPECT_EQ(log_text(), "<*> GAME.ZIP Not Found!\r\n");
    EXPECT_STREQ(upload_table[3].name, "GAME.ZIP");
}

} // namespace
} // namespace kro_test
