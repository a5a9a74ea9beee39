// Sixteen nodes of one board started together: each its own session file
// and work directory, one executable whose settings record they share, one
// sysop log they all append to.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/hostile/hostile_board.h"
#include "tests/support/fake_tool.h"
#include "tests/support/text_count.h"
#include "tests/support/zip_writer.h"

namespace hostile {
namespace {

using kro_test::count_of;
using kro_test::file_size;
using kro_test::read_file;
using kro_test::write_file;
using kro_test::zip_archive;

constexpr int node_count = 16;

std::string two_digits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string work_name(int node) {
    return node >= 2 ? "WORK" + std::to_string(node) : "WORK";
}

// A PKUNZIP that extracts one member into the directory it is given and
// records which node asked for what.
void write_extracting_pkunzip(const kro_test::BbsBoard& board) {
    kro_test::write_script(board.tools(), "PKUNZIP",
                           "printf '%s %s\\n' \"$WWIV_INSTANCE\" \"PKUNZIP $*\" >> " +
                               kro_test::shell_quote(board.tool_record()) +
                               "\nif [ \"$1\" = -o ]; then : > \"${3%\\\\}/MEMBER.TXT\" || "
                               "exit 9; fi\nexit 0");
}

class ManyNodes : public ::testing::Test {
  protected:
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();

    void SetUp() override {
        write_extracting_pkunzip(board);
        for (int node = 1; node <= node_count; ++node) {
            kro_test::SessionLines session;
            session.line(1) = std::to_string(node);
            session.line(2) = "NODE" + two_digits(node);
            session.line(32) = std::to_string(node);
            char name[16];
            std::snprintf(name, sizeof name, "CHAIN.%03d", node);
            board.write_session(session, node == 1 ? "CHAIN.TXT" : name);
            write_file(hostile.upload_dir() + "/N" + two_digits(node) + ".ZIP",
                       "upload of node " + two_digits(node));
        }
    }

    std::vector<kro_test::RunResult> run_all_nodes(const std::string& program) {
        std::vector<kro_test::StartedProgram> started;
        for (int node = 1; node <= node_count; ++node) {
            started.push_back(kro_test::start_program(
                hostile.spec({"C:\\UP\\N" + two_digits(node) + ".ZIP"},
                             {"WWIV_INSTANCE=" + std::to_string(node)}, program)));
        }
        return kro_test::finish_programs(started, 120);
    }

    // The log of one node's run, from the log of node 1's run alone.
    static std::string node_log(const std::string& node_one_log, int node) {
        std::string log = node_one_log;
        const std::string from = "NODE01 #1 ";
        const std::string to = "NODE" + two_digits(node) + " #" + std::to_string(node) + " ";
        for (size_t at = log.find(from); at != std::string::npos; at = log.find(from, at)) {
            log.replace(at, from.size(), to);
            at += to.size();
        }
        const std::string upload = "N" + two_digits(node) + ".ZIP";
        for (size_t at = log.find("N01.ZIP"); at != std::string::npos;
             at = log.find("N01.ZIP", at + upload.size())) {
            log.replace(at, 7, upload);
        }
        return log;
    }

    // Node 1 alone on a board of its own, for the pieces every node writes.
    std::string reference_log() {
        kro_test::BbsBoard alone;
        alone.install_program(KROSCAN_BINARY);
        alone.write_data_files();
        alone.write_passing_tools();
        write_extracting_pkunzip(alone);
        kro_test::copy_file(board.path("CHAIN.TXT"), alone.path("CHAIN.TXT"), 0644);
        kro_test::make_directory(alone.path("UP"));
        write_file(alone.path("UP/N01.ZIP"), "upload of node 01");
        const kro_test::RunResult run = alone.run({"C:\\UP\\N01.ZIP"}, {"WWIV_INSTANCE=1"});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        return alone.log();
    }

    // Every piece of every node is in the shared log, none lost or torn:
    // the pieces that name a node once each, the common ones once per
    // node, and not one byte more or less than the nodes wrote.
    void expect_every_piece(const std::string& shared, const std::string& node_one_log,
                            int rounds) {
        size_t expected_size = 0;
        for (int node = 1; node <= node_count; ++node) {
            const std::string own = node_log(node_one_log, node);
            expected_size += own.size() * static_cast<size_t>(rounds);
            const std::string name = "N" + two_digits(node) + ".ZIP";
            EXPECT_EQ(count_of(shared, "Verifing -> " + name), rounds) << name;
            EXPECT_EQ(count_of(shared, " Uploaded By NODE" + two_digits(node) + " #" +
                                           std::to_string(node)),
                      rounds)
                << name;
        }
        EXPECT_EQ(shared.size(), expected_size);
        for (const char* common : {"(*) Passed Crc\r\n", "(*) Passed Virus Scan\r\n"}) {
            EXPECT_EQ(count_of(shared, common),
                      count_of(node_one_log, common) * node_count * rounds)
                << common;
        }
    }

    void expect_own_work_dirs(int rounds) {
        const std::string calls = read_file(board.tool_record());
        for (int node = 1; node <= node_count; ++node) {
            const std::string extraction = std::to_string(node) + " PKUNZIP -o C:\\UP\\N" +
                                           two_digits(node) + ".ZIP " + work_name(node) + "\\\n";
            EXPECT_EQ(count_of(calls, extraction), rounds) << extraction;
            EXPECT_EQ(work_entries_listed(board.path(work_name(node))), std::vector<std::string>{})
                << work_name(node);
        }
    }
};

// The BBS runs the program from where it is installed, in the board's
// directory: the KRO-SCAN.EXE there is a file it may write, and the first
// node to get it appends the record; the others read it.
TEST_F(ManyNodes, SixteenStartTogetherAndOneAppendsTheRecord) {
    const std::string node_one_log = reference_log();
    kro_test::copy_file(KROSCAN_BINARY, board.path("KRO-SCAN.EXE"), 0755);
    const long bare_size = file_size(board.path("KRO-SCAN.EXE"));

    const std::vector<kro_test::RunResult> results = run_all_nodes(KROSCAN_BINARY);

    for (int node = 1; node <= node_count; ++node) {
        const kro_test::RunResult& result = results[static_cast<size_t>(node - 1)];
        expect_no_crash(result);
        EXPECT_EQ(result.exit_status, 0) << "node " << node << ": " << result.err;
    }
    const std::string program = read_file(board.path("KRO-SCAN.EXE"));
    ASSERT_EQ(static_cast<long>(program.size()), bare_size + 256);
    EXPECT_EQ(program.substr(program.size() - 256, 4), "\xF9\xFA\xF9\xFA");
    EXPECT_EQ(program.substr(0, static_cast<size_t>(bare_size)), read_file(KROSCAN_BINARY));
    expect_own_work_dirs(1);
    expect_every_piece(board.log(), node_one_log, 1);
}

// Started as KRO-SCAN.EXE itself, the program cannot write its own running
// image: every node says so in the log and ends with 6, the file unchanged.
TEST_F(ManyNodes, SixteenRunningTheBareExecutableEachReportIt) {
    kro_test::copy_file(KROSCAN_BINARY, board.path("KRO-SCAN.EXE"), 0755);
    const std::string before = read_file(board.path("KRO-SCAN.EXE"));

    const std::vector<kro_test::RunResult> results = run_all_nodes("");

    for (const kro_test::RunResult& result : results) {
        expect_no_crash(result);
        EXPECT_EQ(result.exit_status, 6) << result.err;
    }
    EXPECT_EQ(read_file(board.path("KRO-SCAN.EXE")), before);
    EXPECT_EQ(count_of(board.log(), "Error with KRO-SCAN.EXE - no settings record"), node_count);
}

// With the record in place, round after round of sixteen nodes: nothing
// grows the executable, and the log keeps every piece.
TEST_F(ManyNodes, FiftyRoundsWithTheRecordPresent) {
    const std::string node_one_log = reference_log();
    const std::string installed = read_file(board.path("KRO-SCAN.EXE"));
    constexpr int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<kro_test::RunResult> results = run_all_nodes("");
        for (const kro_test::RunResult& result : results) {
            expect_no_crash(result);
            ASSERT_EQ(result.exit_status, 0) << "round " << round << ": " << result.err;
        }
    }
    EXPECT_EQ(read_file(board.path("KRO-SCAN.EXE")), installed);
    expect_own_work_dirs(rounds);
    expect_every_piece(board.log(), node_one_log, rounds);
}

// Another program keeps the shared log locked the whole time: every node
// waits for it a little, then writes without it, and still no piece of any
// node is lost or torn.
TEST_F(ManyNodes, SixteenUnderAHeldLogLockLoseNoPiece) {
    const std::string node_one_log = reference_log();
    write_file(board.sysop_log(), "");
    const int held = ::open(board.sysop_log().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<kro_test::RunResult> results = run_all_nodes("");
        for (const kro_test::RunResult& result : results) {
            expect_no_crash(result);
            ASSERT_EQ(result.exit_status, 0) << "round " << round << ": " << result.err;
        }
    }
    ::close(held);
    expect_own_work_dirs(rounds);
    expect_every_piece(board.log(), node_one_log, rounds);
}

// The real tools on sixteen nodes at once: the odd nodes upload the test
// virus, the even ones a clean file, and no node's verdict leaks into
// another's.
TEST_F(ManyNodes, SixteenWithTheRealToolsKeepTheirVerdictsApart) {
    hostile.use_recorded_adapters();
    for (int node = 1; node <= node_count; ++node) {
        const std::string member =
            node % 2 == 1 ? eicar() : "clean file of node " + two_digits(node);
        write_file(hostile.upload_dir() + "/N" + two_digits(node) + ".ZIP",
                   zip_archive({{"GAME.EXE", member}, {"README.TXT", "node " + two_digits(node)}}));
    }

    const std::vector<kro_test::RunResult> results = run_all_nodes("");

    const std::string log = board.log();
    for (int node = 1; node <= node_count; ++node) {
        const kro_test::RunResult& result = results[static_cast<size_t>(node - 1)];
        expect_no_crash(result);
        EXPECT_EQ(result.exit_status, node % 2 == 1 ? 2 : 0) << "node " << node << "\n" << log;
        EXPECT_EQ(work_entries_listed(board.path(work_name(node))), std::vector<std::string>{})
            << work_name(node);
    }
    EXPECT_EQ(count_of(log, "      Virus Detected!!\r\n"), node_count / 2);
    EXPECT_EQ(count_of(log, "(*) Passed Virus Scan\r\n"), node_count / 2);
}

} // namespace
} // namespace hostile
