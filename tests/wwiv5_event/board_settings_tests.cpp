// The board's settings file as the WWIV 5 event takes it on the stand-in
// board: a limit set there reaches the adapters without a change to the
// BBS's environment, the BBS's own variable still counts instead, and a
// line the event cannot read sends the upload to quarantine unjudged, named
// by its line in the sysop log.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "protocol/quarantine_record.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_samples.h"
#include "tests/support/wwiv_standin.h"

namespace wwiv5_test {
namespace {

using kro_test::damaged_zip;
using kro_test::read_file;
using kro_test::write_file;
using kro_test::zip_of;

// An archive that extracts to 3 MiB: past an extraction limit of 1 MiB.
std::string three_mib_zip() {
    // The content is 3145728 bytes of one letter: three times a limit of 1, and far below the 64
    // that the last case of the limit tests sets.
    return zip_of("BIG.TXT", std::string(3 * 1024 * 1024, 'k'));
}

struct LimitCase {
    const char* label;
    const char* file;               // the settings file's text
    // Each entry is written NAME=value and goes to the upload as environment, so it can name the
    // same setting as the file does.
    std::vector<std::string> extra; // what the BBS passes besides
    bool accepted;
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c) {
    return out << c.label;
}

class WwivSettingsLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(WwivSettingsLimit, ReachesTheAdaptersFromTheFile) {
    const LimitCase& c = GetParam();
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    // An empty text does not write an empty file: it leaves the settings as the installation left
    // them, so the first case shows that a 3 MiB upload passes on a board nobody has tuned.
    if (*c.file != '\0') {
        write_file(board.home() + "/kro-scan.conf", c.file);
    }
    const std::string bytes = three_mib_zip();

    // The 1 is the node, and the same number picks the log read below.
    const EventRun event = board.upload("big.zip", bytes, 1, c.extra);

    EXPECT_EQ(event.accepted, c.accepted) << event.run.err;
    if (!c.accepted) {
        ASSERT_EQ(board.quarantined_copies("big.zip").size(), 1U);
        // The text searched for stops right after the 3, so the rest of the reason may vary. The
        // setting's name is looked for in the event's error output, not in this log.
        EXPECT_NE(read_file(board.node_log(1)).find("big.zip failed (virus scan 3"),
                  std::string::npos)
            << read_file(board.node_log(1));
        EXPECT_NE(event.run.err.find("KROSCAN_EXTRACT_LIMIT_MB"), std::string::npos)
            << event.run.err;
    }
}

// The second and third cases hold the same limit of 1, which 3 MiB exceeds. Only the third also
// passes 64 from the BBS, so its success shows that the file's 1 was overruled, not added to or
// taken as the lower bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, WwivSettingsLimit,
    ::testing::Values(LimitCase{"as_kro_install_wrote_it", "", {}, true},
                      LimitCase{"lowered_in_the_file",
                                "# a small board\nKROSCAN_EXTRACT_LIMIT_MB = 1\n",
                                {},
                                false},
                      LimitCase{"the_bbss_own_counts_instead",
                                "KROSCAN_EXTRACT_LIMIT_MB = 1\n",
                                {"KROSCAN_EXTRACT_LIMIT_MB=64"},
                                true}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.label; });

struct BadFileCase {
    const char* label;
    const char* file;  // the settings file's text; null: a directory in its place
    const char* named; // how the problem is named in the log, after the file's path
};

std::ostream& operator<<(std::ostream& out, const BadFileCase& c) {
    return out << c.label;
}

class WwivSettingsUnreadable : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(WwivSettingsUnreadable, QuarantinesTheUploadUnjudged) {
    const BadFileCase& c = GetParam();
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const std::string settings = board.home() + "/kro-scan.conf";
    // The path is cleared first, whatever the installation put there, because the directory case
    // needs it free.
    kro_test::remove_tree(settings);
    // Only a null pointer chooses the directory. An empty string would count as a text and write
    // an empty file.
    if (c.file != nullptr) {
        write_file(settings, c.file);
    } else {
        kro_test::make_directory(settings);
    }
    const std::string bytes = zip_of("README.TXT", "a clean upload\n");

    const EventRun event = board.upload("hello.zip", bytes, 1);

    EXPECT_FALSE(event.accepted) << event.run.err;
    const std::vector<std::string> copies = board.quarantined_copies("hello.zip");
    ASSERT_EQ(copies.size(), 1U) << event.run.err;
    // The copy must equal the upload byte for byte: an upload nobody judged is kept as it came,
    // without a stamp.
    EXPECT_EQ(read_file(copies[0]), bytes);
    // Never judged: KRO-SCAN did not run at all.
    EXPECT_EQ(event.run.caller.find("for CRC errors"), std::string::npos) << event.run.caller;
    // The problem is put together once and then looked for in the log, the error output and the
    // record, so all three must word it alike.
    const std::string problem = settings + c.named;
    const std::string log = read_file(board.node_log(1));
    EXPECT_NE(log.find("(*) " + problem), std::string::npos) << log;
    EXPECT_NE(
        log.find("hello.zip failed (not judged, the settings file cannot be read: " + problem),
        std::string::npos)
        << log;
    EXPECT_NE(event.run.err.find("kro-wwiv5-event: node 1: " + problem), std::string::npos)
        << event.run.err;
    protocol::QuarantineRecord record;
    ASSERT_TRUE(protocol::read_quarantine_record(read_file(copies[0] + ".record"), record));
    // rfind with position 0 can match only at the start of the string, so this checks a prefix and
    // leaves the end of the reason open.
    EXPECT_EQ(record.why.rfind("not judged, the settings file cannot be read: " + problem, 0), 0U)
        << record.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WwivSettingsUnreadable,
    ::testing::Values(
        BadFileCase{"an_unknown_name", "KROSCAN_TOOL_TIMEOUT = 60\nKROSCAN_TIMEOUTS = 5\n",
                    " line 2: unknown setting KROSCAN_TIMEOUTS"},
        BadFileCase{"a_value_out_of_range", "\n\nKROSCAN_EVENT_TIMEOUT = 100000\n",
                    " line 3: KROSCAN_EVENT_TIMEOUT = 100000: not a whole number of seconds from "
                    "1 to 86400"},
        BadFileCase{"a_directory_in_its_place", nullptr, ": cannot be read: not a plain file"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return info.param.label; });

// The directory held-back is not made here, only its parent, so it has to come into being while
// the event runs.
TEST(WwivSettingsQuarantine, KeepsTheUploadWhereTheFileSays) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    kro_test::TempDir elsewhere("kro-elsewhere");
    write_file(board.home() + "/kro-scan.conf",
               "KROSCAN_QUARANTINE_DIR = " + elsewhere.path() + "/held-back\n");
    const std::string bytes = damaged_zip();

    const EventRun event = board.upload("broken.zip", bytes, 1);

    EXPECT_FALSE(event.accepted);
    // The setting moves the quarantine instead of adding a second one, so the board's usual place
    // must hold no copy.
    EXPECT_TRUE(board.quarantined_copies("broken.zip").empty());
    const std::vector<std::string> kept = kro_test::entries(elsewhere.path() + "/held-back");
    // Two entries are one upload and its record. The lines below rely on sorted names: a name
    // comes before the same name with ".record" added, so kept[0] is the upload.
    ASSERT_EQ(kept.size(), 2U) << event.run.err;
    EXPECT_EQ(read_file(elsewhere.path() + "/held-back/" + kept[0]), bytes);
    EXPECT_EQ(kept[1], kept[0] + ".record");
}

} // namespace
} // namespace wwiv5_test
