// The listing parse against what real archivers print, not only against
// hand-made fixtures.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "archive/ad_removal.h"
#include "archive/listing_parse.h"
#include "archive/run_state.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/step_texts.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_test::ArchiveFixture;

// Runs a host program in `cwd` with the test's own environment, its
// standard output written to `out_path` (empty: dropped), and returns its
// exit code, -1 when it could not be run.
int run_program(const std::vector<std::string>& args, const std::string& cwd,
                const std::string& out_path = "") {
    kro_test::RunSpec spec;
    // args must hold at least the program; whatever follows it becomes the argument list.
    spec.program = args[0];
    spec.arguments.assign(args.begin() + 1, args.end());
    spec.environment = kro_test::inherited_environment();
    spec.cwd = cwd;
    const kro_test::RunResult run = kro_test::run_program(spec);
    // The output is saved whatever the exit code was, so callers check the code before they rely
    // on the file.
    if (!out_path.empty()) {
        kro_test::write_file(out_path, run.out);
    }
    return run.exit_status;
}

// Lays out real files under the host's UP directory, so that archivers run there and the code
// under test, which is given DOS paths, work on the same upload.
class RealListing : public ArchiveFixture {
  protected:
    // Three members, two of which the ad list names.
    void make_members() {
        make_file(up_host("AD1.TXT"), "Call our board today!\r\n");
        make_file(up_host("AD2.TXT"), "The best board in town.\r\n");
        make_file(up_host("GAME.EXE"), "MZ not really a program");
    }
    // Every logged entry: the text after the entry prefix, up to its end.
    static std::vector<std::string> entries(const std::string& log, const std::string& prefix) {
        std::vector<std::string> found;
        // Takes eight characters after each hit, enough for "AD1.TXT" and the blank behind it. The
        // search resumes one past the last hit, so the loop ends at the first miss, and a log
        // without the prefix gives an empty list.
        for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
            found.push_back(log.substr(at + prefix.size(), 8));
        }
        return found;
    }
};

TEST_F(RealListing, ArjListingOfTwoAdsIsParsed) {
    // A machine without the archiver skips the test, since a missing program says nothing about
    // the parse.
    if (access("/usr/bin/arj", X_OK) != 0) {
        GTEST_SKIP() << "Debian's arj is not installed";
    }
    make_members();
    // Running inside UP stores the members under bare names, the form in which the ad list gives
    // them.
    ASSERT_EQ(run_program({"/usr/bin/arj", "a", "GAME.ARJ", "AD1.TXT", "AD2.TXT", "GAME.EXE"},
                          host("UP")),
              0);
    // Debian's arj takes a CR as part of a name: its list has LF ends.
    make_file(host("UP/ADS.LST"), "AD1.TXT\nAD2.TXT\n");
    // The listing is written to the host file that the parse is then given as C:\WORK\KR-TEMP.LST.
    ASSERT_EQ(run_program({"/usr/bin/arj", "l", "GAME.ARJ", "!ADS.LST"}, host("UP"),
                          work_host("KR-TEMP.LST")),
              0);
    EXPECT_EQ(report_removed_ads("C:\\WORK\\KR-TEMP.LST", UploadKind::arj), 2);
    EXPECT_EQ(screen(), "2 ads removed\r\n");
    const std::string logged = log();
    // The ARJ prefix has three blanks after the arrow. With one blank, as for ZIP, the eight
    // characters would start with two blanks and cut the name short.
    EXPECT_EQ(entries(logged, "<->   "), (std::vector<std::string>{"AD1.TXT ", "AD2.TXT "}));
    // rfind from position 0 can match only at the very start, so nothing may be logged ahead of
    // this line.
    EXPECT_EQ(logged.rfind("<*> The following ads were removed\r\n", 0), 0u) << logged;
    // arj's entry lines are longer than 58 characters: each is cut.
    const size_t first = logged.find("<->   ");
    ASSERT_NE(first, std::string::npos);
    // 6 is the length of the prefix and 58 the width kept of the entry, so the line end must
    // follow directly at offset 64 from the arrow.
    EXPECT_EQ(logged.substr(first + 6 + 58, 2), "\r\n");
    EXPECT_NE(logged.find("<*> 2 ads removed\r\n \r\n"), std::string::npos);
    EXPECT_EQ(logged.find("GAME.EXE"), std::string::npos);
    EXPECT_FALSE(kro_test::file_exists(work_host("KR-TEMP.LST")));
}

TEST_F(RealListing, ZipListingOfTheAdapterIsParsed) {
    // The adapter comes from the build's own tool directory, so it is checked by full path and
    // does not depend on PATH.
    const std::string adapter = std::string(KROSCAN_TOOL_DIR) + "/PKZIP";
    if (access(adapter.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the PKZIP adapter has not been built";
    }
    if (access("/usr/bin/zip", X_OK) != 0) {
        GTEST_SKIP() << "Debian's zip is not installed";
    }
    make_members();
    // The archive is made by the host's zip with host names, while the adapter below is called
    // with DOS paths and the list file behind an @, just as the step table calls PKZIP.
    ASSERT_EQ(run_program({"/usr/bin/zip", "-q", "GAME.ZIP", "AD1.TXT", "AD2.TXT", "GAME.EXE"},
                          host("UP")),
              0);
    make_file(host("GFILES/KRO-SCAN.ADS"), "AD1.TXT\r\nAD2.TXT\r\n");
    ASSERT_EQ(run_program({adapter, "-vb", "C:\\UP\\GAME.ZIP", "@C:\\GFILES\\KRO-SCAN.ADS"},
                          host("UP"), work_host("KR-TEMP.LST")),
              0);
    EXPECT_EQ(report_removed_ads("C:\\WORK\\KR-TEMP.LST", UploadKind::zip), 2);
    EXPECT_EQ(screen(), "2 ads removed\r\n");
    const std::string logged = log();
    EXPECT_EQ(logged.rfind("<*> The following ads were removed\r\n", 0), 0u) << logged;
    // Only the number of entries is taken from here. The names are looked for in the whole log,
    // which leaves open the column where a name stands in its entry.
    const std::vector<std::string> lines = entries(logged, "<-> ");
    ASSERT_EQ(lines.size(), 2u) << logged;
    EXPECT_NE(logged.find("AD1.TXT"), std::string::npos);
    EXPECT_NE(logged.find("AD2.TXT"), std::string::npos);
    EXPECT_EQ(logged.find("GAME.EXE"), std::string::npos);
    EXPECT_NE(logged.find("<*> 2 ads removed\r\n \r\n"), std::string::npos);
    EXPECT_FALSE(kro_test::file_exists(work_host("KR-TEMP.LST")));
}

// The whole step through the adapters on real archives: the ads are
// really gone, the game stays, and the log names what went.
struct RealRemoval {
    const char* name;               // the upload
    const char* tool;               // the adapter it needs
    const char* entry;              // the logged entry prefix
    std::vector<std::string> build; // the host command that makes it, in C:\UP
    std::vector<std::string> names; // the host command that lists its members
};

std::ostream& operator<<(std::ostream& out, const RealRemoval& c) {
    return out << c.name;
}

// RealListing is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class RealAdRemoval : public RealListing, public ::testing::WithParamInterface<RealRemoval> {};

TEST_P(RealAdRemoval, AdsAreRemovedAndReported) {
    const RealRemoval& c = GetParam();
    const std::string tool_dir = KROSCAN_TOOL_DIR;
    if (access((tool_dir + "/" + c.tool).c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the " << c.tool << " adapter has not been built";
    }
    if (access(c.build[0].c_str(), X_OK) != 0) {
        GTEST_SKIP() << c.build[0] << " is not installed";
    }
    // The adapters' directory stands first, so a tool called by its bare name, such as ARJ, is
    // found there before the system directories. This must be set before remove_ads runs anything.
    const std::string path = tool_dir + ":/usr/bin:/bin";
    setenv("PATH", path.c_str(), 1);
    make_members();
    ASSERT_EQ(run_program(c.build, host("UP")), 0);
    // The list has CR LF ends for both kinds here, unlike in the direct run of arj above, because
    // the adapter stands between the list and the archiver.
    make_file(host("GFILES/KRO-SCAN.ADS"), "AD1.TXT\r\nAD2.TXT\r\n");
    // The copy has room for 13 characters and the terminator, which an 8.3 name with its 12 always
    // meets; a new case must keep to that.
    char name[14] = {};
    std::strcpy(name, c.name);
    // remove_ads takes no kind as an argument, so current_kind is set from the name before the
    // call.
    current_kind = classify_upload(name);
    EXPECT_EQ(remove_ads("C:\\UP", name, 0), 0);
    const std::string shown = screen();
    // "2 ads removed" and its line end make 15 characters. Only the end of the screen is compared
    // here, so what the step shows before the count is left open.
    EXPECT_EQ(shown.substr(shown.size() - 15), "2 ads removed\r\n");
    const std::string logged = log();
    // The step's own heading comes first and the report of the listing follows directly, with no
    // line of an error between them.
    EXPECT_EQ(logged.rfind("(*) Ad Removal\r\n<*> The following ads were removed\r\n", 0), 0u)
        << logged;
    EXPECT_EQ(entries(logged, c.entry).size(), 2u) << logged;
    EXPECT_NE(logged.find("<*> 2 ads removed\r\n \r\n"), std::string::npos);
    EXPECT_FALSE(kro_test::file_exists(work_host("KR-TEMP.LST")));
    // The members are read back with the host's own program and not through the adapter, so the
    // result does not rest on the adapter's word. The output goes beside UP, not into it.
    EXPECT_EQ(run_program(c.names, host("UP"), host("members.txt")), 0);
    const std::string members = kro_test::read_file(host("members.txt"));
    EXPECT_EQ(members.find("AD1.TXT"), std::string::npos) << members;
    EXPECT_EQ(members.find("AD2.TXT"), std::string::npos) << members;
    // The game must still be there: without this check, an emptied archive would pass the two
    // checks above.
    EXPECT_NE(members.find("GAME.EXE"), std::string::npos) << members;
    EXPECT_EQ(exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, RealAdRemoval,
                         ::testing::Values(RealRemoval{"GAME.ARJ",
                                                       "ARJ",
                                                       "<->   ",
                                                       {"/usr/bin/arj", "a", "GAME.ARJ", "AD1.TXT",
                                                        "AD2.TXT", "GAME.EXE"},
                                                       {"/usr/bin/arj", "l", "GAME.ARJ"}},
                                           RealRemoval{"GAME.ZIP",
                                                       "PKZIP",
                                                       "<-> ",
                                                       {"/usr/bin/zip", "-q", "GAME.ZIP", "AD1.TXT",
                                                        "AD2.TXT", "GAME.EXE"},
                                                       {"/usr/bin/unzip", "-Z1", "GAME.ZIP"}}),
                         [](const ::testing::TestParamInfo<RealRemoval>& info) {
                             // The tool's name serves as the case name because test names take
                             // only letters, digits and underscores, which rules out the dot in
                             // "GAME.ARJ". Each case therefore needs a different tool.
                             return std::string(info.param.tool);
                         });

} // namespace
