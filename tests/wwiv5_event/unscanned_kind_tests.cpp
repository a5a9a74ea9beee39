// Uploads of the kinds KRO-SCAN passes without looking into them: any name
// without an archive or program extension, and a GIF, are "Skipped!" by
// its virus scan, and an ARC is passed by a scan that looks at nothing.
// On the stand-in board the event scans the first two itself and keeps
// them only when SCAN says clean (not when an archive hides in one); an
// ARC never stays.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"
#include "tests/support/upload_samples.h"
#include "tests/support/wwiv_standin.h"

namespace wwiv5_test {
namespace {

using kro_test::eicar;
using kro_test::read_file;
using kro_test::stored_arc;
using kro_test::tiny_gif;

struct KindCase {
    const char* label;
    const char* name; // as WWIV stores it: 8.3, lower case
    std::function<std::string()> bytes;
    const char* remove; // a file of the scanner's home taken away, or ""
    bool accepted;
    const char* reason; // in the sysop log when quarantined
};

std::ostream& operator<<(std::ostream& out, const KindCase& c) {
    return out << c.label;
}

class WwivUnscannedKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(WwivUnscannedKind, StaysOnlyWhenSeenClean) {
    const KindCase& c = GetParam();
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    if (*c.remove != '\0') {
        ASSERT_EQ(unlink((board.home() + "/" + c.remove).c_str()), 0);
    }
    const std::string bytes = c.bytes();

    const EventRun event = board.upload(c.name, bytes);

    const std::string log = read_file(board.node_log(1));
    const std::vector<std::string> copies = board.quarantined_copies(c.name);
    EXPECT_NE(log.find("Verifing -> "), std::string::npos) << log;
    if (c.accepted) {
        EXPECT_TRUE(event.accepted) << event.run.err;
        EXPECT_EQ(read_file(board.upload_dir() + "/" + c.name), bytes);
        EXPECT_TRUE(copies.empty());
        EXPECT_NE(event.run.err.find(std::string(c.name) + " passed ("), std::string::npos)
            << event.run.err;
        return;
    }
    EXPECT_FALSE(event.accepted) << event.run.err;
    ASSERT_EQ(copies.size(), 1u) << event.run.err;
    EXPECT_EQ(read_file(copies[0]), bytes);
    const std::string line =
        std::string(c.name) + " failed (" + c.reason + "), quarantined: " + copies[0] + "\r\n";
    EXPECT_NE(log.find(line), std::string::npos) << log << event.run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WwivUnscannedKind,
    ::testing::Values(
        KindCase{"clean text", "readme.txt", [] { return std::string("a clean upload\r\n"); }, "",
                 true, ""},
        KindCase{"infected text", "eicar.txt", eicar, "", false, "virus found by SCAN"},
        KindCase{"no extension, infected", "eicar", eicar, "", false, "virus found by SCAN"},
        KindCase{"clean picture", "pic.gif", tiny_gif, "", true, ""},
        KindCase{"infected picture", "pic.gif", eicar, "", false, "virus found by SCAN"},
        // An archive behind the bytes a name stands for holds what nobody
        // opened: SCAN cannot vouch for it.
        KindCase{"picture with an arc behind", "pic.gif",
                 [] { return tiny_gif() + stored_arc("README.TXT", "clean\r\n"); }, "", false,
                 "uncertified by SCAN"},
        KindCase{"data that is an arc", "game.dat",
                 [] { return "X" + stored_arc("GAME.COM", "clean\r\n"); }, "", false,
                 "uncertified by SCAN"},
        KindCase{"clean arc", "old.arc", [] { return stored_arc("README.TXT", "clean\r\n"); }, "",
                 false, "ARC archives cannot be scanned"},
        KindCase{"infected arc", "bad.arc", [] { return stored_arc("EICAR.COM", eicar()); }, "",
                 false, "ARC archives cannot be scanned"},
        KindCase{"text, scanner missing", "readme.txt",
                 [] { return std::string("a clean upload\r\n"); }, "SCAN", false,
                 "could not be scanned (SCAN could not be started)"}));

// The scanner's signatures missing: SCAN answers 2 and the text does not stay.
TEST(WwivUnscannedKindSignatures, MissingDatabaseQuarantinesText) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const EventRun event =
        board.upload("readme.txt", "a clean upload\r\n", 1, {"KROSCAN_CLAMAV_DB=/nonexistent"});
    EXPECT_FALSE(event.accepted) << event.run.err;
    EXPECT_NE(read_file(board.node_log(1))
                  .find("readme.txt failed (could not be scanned (SCAN "
                        "ended with 2))"),
              std::string::npos)
        << read_file(board.node_log(1)) << event.run.err;
}

// SCAN gets what is left of the event's time limit, and past it the text
// does not stay.
TEST(WwivUnscannedKindTimeLimit, ScanPastTheLimitQuarantinesText) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    kro_test::write_file(board.home() + "/SCAN", "#!/bin/sh\nexec sleep 30\n", 0755);
    const EventRun event =
        board.upload("readme.txt", "a clean upload\r\n", 1, {"KROSCAN_EVENT_TIMEOUT=2"});
    EXPECT_FALSE(event.accepted) << event.run.err;
    EXPECT_NE(read_file(board.node_log(1))
                  .find("readme.txt failed (could not be scanned (SCAN ran past the time limit))"),
              std::string::npos)
        << read_file(board.node_log(1)) << event.run.err;
}

} // namespace
} // namespace wwiv5_test
