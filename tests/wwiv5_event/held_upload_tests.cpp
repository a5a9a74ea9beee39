// The hold on the stand-in board: from the event's start until the upload
// has passed, WWIV does not see the upload. An event killed at any moment
// (SIGKILL as the out-of-memory killer sends it, SIGTERM as a sysop does)
// leaves nothing listed and the upload's bytes kept, and the node's next
// event moves them to the quarantine; a pass goes back only under a name
// no other file took meanwhile.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_samples.h"
#include "tests/support/wwiv_standin.h"

namespace wwiv5_test {
namespace {

using kro_test::clean_zip;
using kro_test::copies_in;
using kro_test::damaged_zip;
using kro_test::entries;
using kro_test::file_exists;
using kro_test::infected_three_deep;
using kro_test::read_file;
using kro_test::shell_quote;
using kro_test::wait_for_file;
using kro_test::zip_comment;
using kro_test::zip_names;

// The program of the scanner's home that stands still at the moment the
// event is killed, and the upload it is killed on.
struct KillCase {
    const char* label;
    const char* program; // replaced by a script that marks its start and sleeps
    const char* name;
    bool text; // a plain text upload, else a clean ZIP
    int signal;
};

std::ostream& operator<<(std::ostream& out, const KillCase& c) {
    return out << c.label;
}

class WwivKilledEvent : public ::testing::TestWithParam<KillCase> {};

TEST_P(WwivKilledEvent, LeavesNothingListedAndTheNextEventQuarantinesIt) {
    const KillCase& c = GetParam();
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const std::string program = board.home() + "/" + c.program;
    const std::string saved = board.home() + "/saved-program";
    ASSERT_EQ(rename(program.c_str(), saved.c_str()), 0);
    const std::string mark = board.home() + "/standing-still";
    kro_test::write_script(board.home(), c.program,
                           ": > " + shell_quote(mark) + "\nexec sleep 120\n");
    const std::string bytes = c.text ? std::string("a text upload\r\n") : clean_zip();

    kro_test::StartedProgram started = board.start_upload(c.name, bytes);
    ASSERT_TRUE(wait_for_file(mark));
    ASSERT_EQ(kill(started.pid, c.signal), 0);
    const EventRun killed = board.finish_upload(started, c.name);

    EXPECT_EQ(killed.run.signal, c.signal) << killed.run.err;
    EXPECT_FALSE(killed.accepted) << killed.run.err;
    EXPECT_EQ(entries(board.upload_dir()), std::vector<std::string>{});
    EXPECT_GE(copies_in(board.held_dir(), bytes) + copies_in(board.quarantine(), bytes), 1)
        << "the upload's bytes are nowhere";

    // The node's next event finds what the killed one left.
    ASSERT_EQ(rename(saved.c_str(), program.c_str()), 0);
    const EventRun next = board.upload("hello.zip", clean_zip());

    EXPECT_TRUE(next.accepted) << next.run.err;
    EXPECT_EQ(entries(board.held_dir()), std::vector<std::string>{});
    EXPECT_GE(copies_in(board.quarantine(), bytes), 1);
    const std::string log = read_file(board.node_log(1));
    EXPECT_NE(log.find(std::string(c.name) +
                       ": left in the hold by an event that ended, "
                       "quarantined: " +
                       board.quarantine() + "/"),
              std::string::npos)
        << log << next.run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WwivKilledEvent,
    ::testing::Values(
        KillCase{"before KRO-SCAN, killed", "KRO-SCAN.EXE", "game.zip", false, SIGKILL},
        KillCase{"before KRO-SCAN, terminated", "KRO-SCAN.EXE", "game.zip", false, SIGTERM},
        KillCase{"during KRO-SCAN's virus scan, killed", "SCAN", "game.zip", false, SIGKILL},
        KillCase{"during KRO-SCAN's virus scan, terminated", "SCAN", "game.zip", false, SIGTERM},
        KillCase{"during KRO-SCAN's comment, killed", "PKZIP", "game.zip", false, SIGKILL},
        // A text upload: KRO-SCAN skips it, and the event's own SCAN runs
        // after it.
        KillCase{"after KRO-SCAN, killed", "SCAN", "readme.txt", true, SIGKILL},
        KillCase{"after KRO-SCAN, terminated", "SCAN", "readme.txt", true, SIGTERM}));

// A pass goes back to the upload directory stamped, and the hold is empty.
TEST(WwivHeldUpload, APassGoesBackStampedAndTheHoldIsEmpty) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;

    const EventRun event = board.upload("hello.zip", clean_zip());

    ASSERT_TRUE(event.accepted) << event.run.err;
    const std::string kept = read_file(board.upload_dir() + "/hello.zip");
    EXPECT_NE(zip_comment(kept).find("Uploaded to My WWIV BBS"), std::string::npos);
    EXPECT_EQ(zip_names(kept), "README.TXT\n");
    EXPECT_EQ(entries(board.held_dir()), std::vector<std::string>{});
    EXPECT_TRUE(board.quarantined_copies("hello.zip").empty());
}

// While the upload is held, another file comes in under its name (a second
// node's upload of the same name): the pass never replaces it, and the
// passed upload is kept in the quarantine instead.
TEST(WwivHeldUpload, APassNeverReplacesAFileThatCameInUnderItsName) {
    StandInBoard board;
    ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
    const std::string scan = board.home() + "/SCAN";
    ASSERT_EQ(rename(scan.c_str(), (scan + ".real").c_str()), 0);
    // bash: /bin/sh may have no "exec -a", and the adapter answers to the
    // name it is started by.
    kro_test::write_file(scan,
                         "#!/bin/bash\nprintf 'another upload' > " +
                             shell_quote(board.upload_dir() + "/readme.txt") + "\nexec -a SCAN " +
                             shell_quote(scan + ".real") + " \"$@\"\n",
                         0755);

    const EventRun event = board.upload("readme.txt", "a clean text upload\r\n");

    EXPECT_EQ(read_file(board.upload_dir() + "/readme.txt"), "another upload");
    const std::vector<std::string> copies = board.quarantined_copies("readme.txt");
    ASSERT_EQ(copies.size(), 1u) << event.run.err;
    EXPECT_EQ(read_file(copies[0]), "a clean text upload\r\n");
    EXPECT_NE(read_file(board.node_log(1))
                  .find("readme.txt failed (passed, but a file of that name came into the upload "
                        "directory while it was judged), quarantined: " +
                        copies[0]),
              std::string::npos)
        << read_file(board.node_log(1)) << event.run.err;
    EXPECT_EQ(entries(board.held_dir()), std::vector<std::string>{});
}

} // namespace
} // namespace wwiv5_test
