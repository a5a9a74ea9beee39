// unzip's member-by-member test report: when only the encrypted members
// went untested for want of a password, and when something else is wrong.

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tool_fixture.h"
#include "tools/zip/zip_test_report.h"

namespace {

// Each case pairs a report text and a member count with the expected verdict of
// only_passwords_missing. The table below feeds the cases to one parameterised test, and the
// EncryptedZip tests then check the same distinction on real archives through the PKUNZIP adapter.
struct ReportCase {
    std::string label;
    std::string output;
    // The number of members the report must account for; -1 stands for no usable count and must
    // give false, even for a report that passes with 2.
    long entries;
    bool only_passwords;
};

// GoogleTest finds this by argument-dependent lookup and prints the label on failure instead of
// the object's raw bytes.
std::ostream& operator<<(std::ostream& out, const ReportCase& c) {
    return out << c.label;
}

class TestReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(TestReport, SaysWhetherOnlyPasswordsAreMissing) {
    const ReportCase& c = GetParam();
    EXPECT_EQ(tools::only_passwords_missing(c.output, c.entries), c.only_passwords);
}

const std::string head = "Archive:  GAME.ZIP\n";
const std::string ok = "    testing: P.TXT                    OK\n";
const std::string skip = "   skipping: S.TXT                   unable to get password\n";
const std::string tail = "At least one error was detected in GAME.ZIP.\n";

// A true verdict needs at least one skipped member and as many OK or skipped lines as members: ok
// + skip gives 2 of 2, skip alone 1 of 2, ok + skip + skip 3 of 2. The labels become test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Reports, TestReport,
    ::testing::Values(
        ReportCase{"one_skipped_one_ok", head + ok + skip + tail, 2, true},
        ReportCase{"all_skipped", head + skip + skip + tail, 2, true},
        ReportCase{"behind_a_stub",
                   head +
                       "warning [GAME.ZIP]:  84848 extra bytes at beginning or within zipfile\n"
                       "  (attempting to process anyway)\n" +
                       ok + skip + tail,
                   2, true},
        ReportCase{"nothing_skipped", head + ok + ok + tail, 2, false},
        ReportCase{"a_bad_crc_beside",
                   head +
                       "    testing: P.TXT                    bad CRC 1238aa13  (should be "
                       "3915f9d0)\n" +
                       skip + tail,
                   2, false},
        ReportCase{"a_member_not_reported", head + skip + tail, 2, false},
        ReportCase{"more_lines_than_members", head + ok + skip + skip + tail, 2, false},
        ReportCase{"another_message",
                   head + ok + "  error:  invalid compressed data to inflate\n" + skip + tail, 2,
                   false},
        ReportCase{"a_name_that_looks_like_ok",
                   head +
                       "    testing: A OK                     bad CRC 00000000  (should be "
                       "11111111)\n" +
                       skip + tail,
                   2, false},
        ReportCase{"no_count", head + ok + skip + tail, -1, false}),
    [](const auto& info) { return info.param.label; });

// ---- through the adapter ----

class EncryptedZip : public tool_test::ToolTest {};

// Encrypted members cannot be tested without their password; the test
// leaves them to the scan, where they cannot be certified.
TEST_F(EncryptedZip, MembersAloneLeaveTheTestToTheScan) {
    put("UP/src/PLAIN.TXT", "plain\n");
    put("UP/src/SECRET.EXE", "hidden program\n");
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "../LOCKED.ZIP", "PLAIN.TXT"}, "UP/src").code, 0);
    // This second run adds to the existing archive, and -P encrypts only what it adds, so
    // PLAIN.TXT stays readable.
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "pw", "../LOCKED.ZIP", "SECRET.EXE"}, "UP/src").code, 0);
    EXPECT_EQ(adapter("PKUNZIP", {"-t", "UP\\LOCKED.ZIP"}).code, 0);
    EXPECT_NE(adapter("PKUNZIP", {"-o", "UP\\LOCKED.ZIP", "WORK\\"}).code, 0);
    EXPECT_TRUE(uncertified());
    // The scan must follow the extraction, since it judges what that left in WORK.
    EXPECT_EQ(adapter("SCAN", {"/NOMEM", "/NOPAUSE", "/NOBREAK", "WORK\\*.*"}).code, 3);
}

// Beside an encrypted member, a damaged one still fails the test.
TEST_F(EncryptedZip, ADamagedMemberBesideStillFailsTheTest) {
    put("UP/src/PLAIN.TXT", "plain\n");
    put("UP/src/SECRET.EXE", "hidden program\n");
    // Stored with -0, the member's bytes stand verbatim in the archive, where the patch below can
    // find them.
    ASSERT_EQ(host("/usr/bin/zip", {"-q", "-0", "../LOCKED.ZIP", "PLAIN.TXT"}, "UP/src").code, 0);
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "pw", "../LOCKED.ZIP", "SECRET.EXE"}, "UP/src").code, 0);
    // The replacement has the same length, so offsets and sizes still hold and only the CRC no
    // longer matches.
    patch("UP/LOCKED.ZIP", "plain\n", "plaim\n");
    EXPECT_NE(adapter("PKUNZIP", {"-t", "UP\\LOCKED.ZIP"}).code, 0);
}

} // namespace
