// The board's settings file as the Synchronet event takes it on the
// stand-in board: what the file sets reaches KRO-SCAN and the adapters
// without a change to the environment sbbs starts with (the signatures
// among them), the board's own variable still counts instead, a line the
// event cannot read sends the upload to quarantine unjudged, named by its
// line in KRO-SCAN.LOG and the board's log, and the quarantine is where the
// file puts it. Every kept upload's record names the caller from the
// user base, the node, the board and the file directory's code.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "protocol/quarantine_record.h"
#include "tests/support/sbbs_standin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"
#include "tests/support/upload_samples.h"

namespace sbbs_test {
namespace {

using kro_test::read_file;
using kro_test::write_file;

// An archive that extracts to 3 MiB: past an extraction limit of 1 MiB.
std::string three_mib_zip() {
    return kro_test::zip_of("BIG.TXT", std::string(3 * 1024 * 1024, 'k'));
}

protocol::QuarantineRecord record_of(const std::string& kept) {
    protocol::QuarantineRecord record;
    EXPECT_TRUE(protocol::read_quarantine_record(read_file(kept + ".record"), record)) << kept;
    return record;
}

struct SettingCase {
    const char* label;
    std::string file;               // the settings file's text ("TESTDB" the test signatures)
    std::vector<std::string> extra; // the board's environment besides ("NAME" alone: unset)
    std::string (*bytes)();
    bool received;
    const char* reason; // in KRO-SCAN.LOG when refused
};

std::ostream& operator<<(std::ostream& out, const SettingCase& c) {
    return out << c.label;
}

class SbbsSettings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(SbbsSettings, ReachKroScanFromTheFile) {
    const SettingCase& c = GetParam();
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    board.remove_testers("zip ");
    std::string file = c.file;
    const size_t at = file.find("TESTDB");
    if (at != std::string::npos) {
        file.replace(at, 6, kro_test::test_signatures());
    }
    if (!file.empty()) {
        write_file(board.home() + "/kro-scan.conf", file);
    }

    const SbbsUpload upload = board.upload("BIG.ZIP", c.bytes(), 1, 1, c.extra);

    EXPECT_EQ(upload.verdict == BoardVerdict::received, c.received) << upload.log;
    if (!c.received) {
        ASSERT_EQ(board.quarantined_copies("BIG.ZIP").size(), 1U) << upload.log;
        EXPECT_NE(read_file(board.sysop_log()).find(std::string("BIG.ZIP failed (") + c.reason),
                  std::string::npos)
            << read_file(board.sysop_log());
    }
}

std::string infected_zip() {
    return kro_test::zip_of("EICAR.COM", kro_test::eicar());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SbbsSettings,
    ::testing::Values(SettingCase{"as_kro_install_wrote_it", "", {}, three_mib_zip, true, ""},
                      SettingCase{"a_limit_lowered_in_the_file",
                                  "# a small board\nKROSCAN_EXTRACT_LIMIT_MB = 1\n",
                                  {},
                                  three_mib_zip,
                                  false,
                                  "virus scan 3"},
                      SettingCase{"the_boards_own_counts_instead",
                                  "KROSCAN_EXTRACT_LIMIT_MB = 1\n",
                                  {"KROSCAN_EXTRACT_LIMIT_MB=64"},
                                  three_mib_zip,
                                  true,
                                  ""},
                      // sbbs hands its testers only its own environment: the signatures
                      // are the file's when the board was started without them.
                      SettingCase{"the_signatures_from_the_file_find_the_virus",
                                  "KROSCAN_CLAMAV_DB = TESTDB\n",
                                  {"KROSCAN_CLAMAV_DB"},
                                  infected_zip,
                                  false,
                                  "virus scan 1"},
                      // The board's own path counts instead of the file's: no
                      // signatures there, so nothing passes.
                      SettingCase{"the_boards_own_signatures_count_instead",
                                  "KROSCAN_CLAMAV_DB = TESTDB\n",
                                  {"KROSCAN_CLAMAV_DB=/nonexistent/signatures"},
                                  kro_test::clean_zip,
                                  false,
                                  "virus scan 2"}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return info.param.label; });

struct BadFileCase {
    const char* label;
    const char* file;  // the settings file's text; null: a directory in its place
    const char* named; // how the problem is named in the logs, after the file's path
};

std::ostream& operator<<(std::ostream& out, const BadFileCase& c) {
    return out << c.label;
}

class SbbsSettingsUnreadable : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(SbbsSettingsUnreadable, QuarantinesTheUploadUnjudged) {
    const BadFileCase& c = GetParam();
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    board.remove_testers("zip ");
    const std::string settings = board.home() + "/kro-scan.conf";
    kro_test::remove_tree(settings);
    if (c.file != nullptr) {
        write_file(settings, c.file);
    } else {
        kro_test::make_directory(settings);
    }
    const std::string bytes = kro_test::clean_zip();

    const SbbsUpload upload = board.upload("HELLO.ZIP", bytes);

    EXPECT_EQ(upload.verdict, BoardVerdict::had_errors) << upload.log;
    const std::vector<std::string> copies = board.quarantined_copies("HELLO.ZIP");
    ASSERT_EQ(copies.size(), 1U) << upload.log;
    EXPECT_EQ(read_file(copies[0]), bytes);
    // Never judged: KRO-SCAN did not run at all.
    EXPECT_EQ(upload.caller.find("for CRC errors"), std::string::npos) << upload.caller;
    const std::string problem = settings + c.named;
    const std::string log = read_file(board.sysop_log());
    EXPECT_NE(log.find("(*) " + problem), std::string::npos) << log;
    EXPECT_NE(
        log.find("HELLO.ZIP failed (not judged, the settings file cannot be read: " + problem),
        std::string::npos)
        << log;
    EXPECT_NE(upload.log.find("kro-status-event: node 1: " + problem), std::string::npos)
        << upload.log;
    EXPECT_EQ(record_of(copies[0]).why.rfind(
                  "not judged, the settings file cannot be read: " + problem, 0),
              0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SbbsSettingsUnreadable,
    ::testing::Values(
        BadFileCase{"an_unknown_name", "KROSCAN_TOOL_TIMEOUT = 60\nKROSCAN_TIMEOUTS = 5\n",
                    " line 2: unknown setting KROSCAN_TIMEOUTS"},
        BadFileCase{"a_value_out_of_range", "\n\nKROSCAN_EVENT_TIMEOUT = 100000\n",
                    " line 3: KROSCAN_EVENT_TIMEOUT = 100000: not a whole number of seconds from "
                    "1 to 86400"},
        BadFileCase{"a_directory_in_its_place", nullptr, ": cannot be read: not a plain file"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return info.param.label; });

TEST(SbbsSettingsQuarantine, KeepsTheUploadWhereTheFileSays) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    board.remove_testers("zip ");
    kro_test::TempDir elsewhere("kro-elsewhere");
    write_file(board.home() + "/kro-scan.conf",
               "KROSCAN_QUARANTINE_DIR = " + elsewhere.path() + "/held-back\n");
    const std::string bytes = kro_test::damaged_zip();

    const SbbsUpload upload = board.upload("BROKEN.ZIP", bytes);

    EXPECT_EQ(upload.verdict, BoardVerdict::had_errors);
    EXPECT_TRUE(board.quarantined_copies("BROKEN.ZIP").empty());
    const std::vector<std::string> kept = kro_test::entries(elsewhere.path() + "/held-back");
    ASSERT_EQ(kept.size(), 2U) << upload.log;
    EXPECT_EQ(read_file(elsewhere.path() + "/held-back/" + kept[0]), bytes);
    EXPECT_EQ(kept[1], kept[0] + ".record");
}

// The record beside a kept upload: who sent it (the user base's alias and
// the number the line gave), on which node, from which file directory.
TEST(SbbsQuarantineRecord, NamesTheCallerTheNodeAndTheDirectory) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    board.remove_testers("zip ");
    const std::string bytes = kro_test::infected_three_deep();

    const SbbsUpload upload = board.upload("GAME.ZIP", bytes, 2, 2);

    EXPECT_EQ(upload.verdict, BoardVerdict::had_errors) << upload.log;
    const std::vector<std::string> copies = board.quarantined_copies("GAME.ZIP");
    ASSERT_EQ(copies.size(), 1U) << upload.log;
    const protocol::QuarantineRecord record = record_of(copies[0]);
    EXPECT_EQ(record.board, "synchronet");
    EXPECT_EQ(record.node, 2);
    EXPECT_EQ(record.alias, "KRO TWO");
    EXPECT_EQ(record.user, 2);
    EXPECT_EQ(record.name, "GAME.ZIP");
    EXPECT_EQ(record.size, bytes.size());
    EXPECT_EQ(record.from, board.upload_dir());
    EXPECT_EQ(record.area, "bbs");
    EXPECT_EQ(record.why.rfind("virus scan 1", 0), 0U) << record.why;
    EXPECT_EQ(record.viruses, std::vector<std::string>{"Kro.Test.EICAR.UNOFFICIAL"});
}

// A user the user base does not hold: the upload is judged all the same,
// its record without an alias.
TEST(SbbsQuarantineRecord, AnUnknownUserLeavesTheAliasOpen) {
    SbbsStandIn board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    board.remove_testers("zip ");

    const SbbsUpload upload = board.upload("BROKEN.ZIP", kro_test::damaged_zip(), 1, 7);

    EXPECT_EQ(upload.verdict, BoardVerdict::had_errors) << upload.log;
    EXPECT_NE(upload.log.find("no record of user 7"), std::string::npos) << upload.log;
    const std::vector<std::string> copies = board.quarantined_copies("BROKEN.ZIP");
    ASSERT_EQ(copies.size(), 1U) << upload.log;
    const protocol::QuarantineRecord record = record_of(copies[0]);
    EXPECT_EQ(record.alias, "");
    EXPECT_EQ(record.user, 7);
    EXPECT_EQ(record.why.rfind("test 2", 0), 0U) << record.why;
}

} // namespace
} // namespace sbbs_test
