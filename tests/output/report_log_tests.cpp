#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/report_log.h"
#include "session/session_file.h"
#include "tests/support/session_test_support.h"

namespace {

using session_test::ConsoleToFile;
using session_test::read_file;
using session_test::TempDir;
using session_test::write_file;

class ReportLog : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_session_info();
        reset_report_log();
        point_log_at(dir.dos("SYSOP.LOG"));
    }
    void TearDown() override {
        reset_report_log();
        reset_session_info();
    }

    static void point_log_at(const std::string& dos_path) {
        ASSERT_LT(dos_path.size(), sizeof session_info.log_path);
        std::snprintf(session_info.log_path, sizeof session_info.log_path, "%s", dos_path.c_str());
    }

    std::string log_text() const { return read_file(dir.host("SYSOP.LOG")); }

    TempDir dir;
    ConsoleToFile console{dir};
};

TEST_F(ReportLog, StartsClosed) {
    EXPECT_EQ(log_handle, 0);
    EXPECT_FALSE(session_test::file_exists(dir.host("SYSOP.LOG")));
}

TEST_F(ReportLog, CreatesAMissingLogAndStartsAtItsFirstByte) {
    EXPECT_EQ(log_printf("Verifing -> %-12s", "GAME.ZIP"), 24);
    EXPECT_GT(log_handle, 0);
    EXPECT_EQ(log_text(), "Verifing -> GAME.ZIP    ");
}

TEST_F(ReportLog, PiecesOfOneLineKeepTheirOrder) {
    log_printf("Verifing -> %-12s", "GAME.ZIP");
    log_printf(" Uploaded By %-s #%d", "SYSOP", 1);
    log_printf(" \r\n");
    log_printf("(*) Passed Crc\r\n");
    EXPECT_EQ(log_text(), "Verifing -> GAME.ZIP     Uploaded By SYSOP #1 \r\n(*) Passed Crc\r\n");
}

TEST_F(ReportLog, EachPieceIsInTheFileAtOnce) {
    // Nothing is buffered: what was logged is there even if the process
    // ended now.
    log_printf("(*) Passed Virus Scan\r\n");
    EXPECT_EQ(log_text(), "(*) Passed Virus Scan\r\n");
    log_printf("<!> FAILED Virus Scan\r\n");
    EXPECT_EQ(log_text(), "(*) Passed Virus Scan\r\n<!> FAILED Virus Scan\r\n");
}

// What the log held before the run, and what it holds after two pieces.
struct EndCase {
    const char* name;
    std::string before;
    std::string after;
};

class ReportLogEnds : public ReportLog, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ReportLogEnds, FirstPieceReplacesOnlyATrailingCtrlZ) {
    write_file(dir.host("SYSOP.LOG"), GetParam().before);
    log_printf("one\x1a");
    log_printf("two\r\n");
    close_log();
    EXPECT_EQ(log_text(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLogEnds,
    ::testing::Values(EndCase{"Empty", "", "one\x1atwo\r\n"},
                      EndCase{"CrLf", "old\r\n", "old\r\none\x1atwo\r\n"},
                      // The first piece takes the Ctrl-Z's place; the Ctrl-Z
                      // the piece itself ends in stays, and none is added.
                      EndCase{"CtrlZ", "old\r\n\x1a", "old\r\none\x1atwo\r\n"},
                      EndCase{"TwoCtrlZ", "old\x1a\x1a", "old\x1aone\x1atwo\r\n"},
                      EndCase{"OnlyCtrlZ", "\x1a", "one\x1atwo\r\n"},
                      EndCase{"CtrlZInside",
                              "a\x1a"
                              "b",
                              "a\x1a"
                              "bone\x1atwo\r\n"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(ReportLog, LongPiecesReachTheLogWhole) {
    // An 80-character path in a removal line makes a piece of 95.
    std::string path = "C:\\" + std::string(77, 'P');
    ASSERT_EQ(path.size(), 80u);
    EXPECT_EQ(log_printf("(*) %s Removed!\r\n", path.c_str()), 95);
    std::string huge(5000, 'h');
    EXPECT_EQ(log_printf("<*> %s \r\n", huge.c_str()), 5007);
    EXPECT_EQ(log_printf("%s", std::string(91, 'x').c_str()), 91);
    EXPECT_EQ(log_printf("%s", std::string(92, 'y').c_str()), 92);
    EXPECT_EQ(log_text(), "(*) " + path + " Removed!\r\n" + "<*> " + huge + " \r\n" +
                              std::string(91, 'x') + std::string(92, 'y'));
}

TEST_F(ReportLog, AnEmptyPieceWritesNothing) {
    write_file(dir.host("SYSOP.LOG"), "old\x1a");
    EXPECT_EQ(log_printf("%s", ""), 0);
    log_printf("new");
    EXPECT_EQ(log_text(), "oldnew");
}

TEST_F(ReportLog, AnUnopenableLogDropsThePieceAndTriesAgain) {
    point_log_at(dir.dos("GFILES\\SYSOP.LOG"));
    EXPECT_EQ(log_printf("lost\r\n"), -1);
    EXPECT_EQ(log_handle, -1);
    EXPECT_FALSE(session_test::file_exists(dir.host("GFILES")));

    ASSERT_EQ(::mkdir(dir.host("GFILES").c_str(), 0700), 0);
    EXPECT_EQ(log_printf("kept\r\n"), 6);
    EXPECT_GT(log_handle, 0);
    EXPECT_EQ(read_file(dir.host("GFILES/SYSOP.LOG")), "kept\r\n");
}

TEST_F(ReportLog, AnEmptyLogPathLogsNothing) {
    session_info.log_path[0] = '\0';
    EXPECT_EQ(log_printf("nowhere\r\n"), -1);
    EXPECT_EQ(log_handle, -1);
}

TEST_F(ReportLog, ALogThatIsADirectoryLogsNothing) {
    ASSERT_EQ(::mkdir(dir.host("SYSOP.LOG").c_str(), 0700), 0);
    EXPECT_EQ(log_printf("nowhere\r\n"), -1);
    EXPECT_EQ(log_handle, -1);
}

TEST_F(ReportLog, AReadOnlyLogLogsNothing) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes a read-only file";
    }
    write_file(dir.host("SYSOP.LOG"), "old\r\n");
    ASSERT_EQ(::chmod(dir.host("SYSOP.LOG").c_str(), 0444), 0);
    EXPECT_EQ(log_printf("nowhere\r\n"), -1);
    EXPECT_EQ(log_handle, -1);
    EXPECT_EQ(log_text(), "old\r\n");
}

TEST_F(ReportLog, AFullDiskLosesThePieceAndNothingElse) {
    // Every write to this device fails as on a full disk.
    point_log_at("\\dev\\full");
    EXPECT_EQ(log_printf("(*) Passed Crc\r\n"), -1);
    EXPECT_GT(log_handle, 0);
    EXPECT_EQ(log_printf("%s", std::string(200, 'x').c_str()), -1);
}

TEST_F(ReportLog, CloseThenLogAgainAppends) {
    log_printf("first\r\n");
    close_log();
    EXPECT_EQ(log_handle, -1);
    log_printf("second\r\n");
    EXPECT_EQ(log_text(), "first\r\nsecond\r\n");
}

TEST_F(ReportLog, AnotherWriterBetweenPiecesIsNotOverwritten) {
    // The BBS or another node adds to the log while this run has it open:
    // every piece goes to the end of the file as it is then.
    log_printf("mine 1\r\n");
    std::string now = log_text() + "theirs\r\n";
    write_file(dir.host("SYSOP.LOG"), now);
    log_printf("mine 2\r\n");
    EXPECT_EQ(log_text(), "mine 1\r\ntheirs\r\nmine 2\r\n");
}

// Another program keeps the log locked: the run neither waits for it for
// ever nor loses its report, and takes the lock again once it is free.
TEST_F(ReportLog, ALogLockedByAnotherProgramIsStillWritten) {
    write_file(dir.host("SYSOP.LOG"), "held\r\n\x1a");
    const int held = ::open(dir.host("SYSOP.LOG").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(log_printf("first\r\n"), 7);
    EXPECT_EQ(log_printf("second\r\n"), 8);
    ::close(held);
    EXPECT_EQ(log_printf("third\r\n"), 7);
    // The Ctrl-Z is taken away only under the lock: the first piece could
    // not have it, so the mark stays and nothing else is lost.
    EXPECT_EQ(log_text(), "held\r\n\x1a"
                          "first\r\nsecond\r\nthird\r\n");
}

// Several nodes log to one file at once, while the lock is free or while
// another program holds it for the whole time. Each writer's pieces must
// all be there, whole, in that writer's order, and nothing may be
// overwritten.
struct SharedCase {
    const char* name;
    int writers;
    bool lock_held_elsewhere;
};

std::ostream& operator<<(std::ostream& out, const SharedCase& c) {
    return out << c.name;
}

class ReportLogShared : public ReportLog, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(ReportLogShared, NodesSharingOneLogLoseNoPiece) {
    const int writers = GetParam().writers;
    constexpr int pieces = 1000;
    const std::string head = "head\r\n";
    write_file(dir.host("SYSOP.LOG"), head + "\x1a");
    int held = -1;
    if (GetParam().lock_held_elsewhere) {
        held = ::open(dir.host("SYSOP.LOG").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }

    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char go = 0;
            ssize_t ignored = ::read(start[0], &go, 1); // all start together
            (void)ignored;
            reset_report_log();
            for (int i = 0; i < pieces; ++i) {
                // Two pieces per line, as the steps write them.
                log_printf("node %02d piece %04d", w, i);
                log_printf(" of node %02d\r\n", w);
            }
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (held >= 0) {
        ::close(held);
    }

    std::string text = log_text();
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    size_t pos = head.size();
    if (GetParam().lock_held_elsewhere) {
        // Taking the Ctrl-Z away needs the lock: without it the mark stays
        // where it was rather than risk another node's piece.
        ASSERT_EQ(text.compare(pos, 1, "\x1a"), 0);
        ++pos;
    }
    EXPECT_EQ(text.find('\x1a', pos), std::string::npos);
    const size_t first_half = std::strlen("node 00 piece 0000");
    const size_t second_half = std::strlen(" of node 00\r\n");
    EXPECT_EQ(text.size(),
              pos + static_cast<size_t>(writers * pieces) * (first_half + second_half));

    // Every first half is followed by a second half of its own node or by
    // another node's first half; count halves and check each node's order.
    std::map<int, int> next_piece;
    std::map<int, int> open_halves;
    int halves = 0;
    while (pos < text.size()) {
        char expected[32] = {};
        if (text.compare(pos, 5, "node ") == 0 && pos + first_half <= text.size()) {
            int node = std::atoi(text.substr(pos + 5, 2).c_str());
            int piece = std::atoi(text.substr(pos + 14, 4).c_str());
            std::snprintf(expected, sizeof expected, "node %02d piece %04d", node, piece);
            ASSERT_EQ(text.substr(pos, first_half), expected) << "at byte " << pos;
            EXPECT_EQ(piece, next_piece[node]) << "at byte " << pos;
            next_piece[node] = piece + 1;
            ++open_halves[node];
            pos += first_half;
        } else if (text.compare(pos, 9, " of node ") == 0 && pos + second_half <= text.size()) {
            int node = std::atoi(text.substr(pos + 9, 2).c_str());
            std::snprintf(expected, sizeof expected, " of node %02d\r\n", node);
            ASSERT_EQ(text.substr(pos, second_half), expected) << "at byte " << pos;
            EXPECT_EQ(open_halves[node], 1) << "at byte " << pos;
            --open_halves[node];
            pos += second_half;
        } else {
            FAIL() << "broken piece at byte " << pos << ": " << text.substr(pos, 40);
        }
        ++halves;
    }
    EXPECT_EQ(halves, 2 * writers * pieces);
    for (int w = 0; w < writers; ++w) {
        EXPECT_EQ(next_piece[w], pieces) << "node " << w;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportLogShared,
                         ::testing::Values(SharedCase{"TwoNodes", 2, false},
                                           SharedCase{"SixteenNodes", 16, false},
                                           SharedCase{"SixteenNodesUnderAHeldLock", 16, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
