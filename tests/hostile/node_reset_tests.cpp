// The BBS resets a node in the middle of an extraction: SIGTERM, then
// SIGKILL, to the program's process group. The tools it started run in
// sessions of their own, outside that group; none of them may go on writing
// into the node's work directory, and the next caller's run on the node
// must never meet what the dead run's extraction brought.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "tests/hostile/hostile_board.h"
#include "tests/support/fake_tool.h"
#include "tests/support/zip_writer.h"

namespace hostile {
namespace {

using kro_test::file_exists;
using kro_test::read_file;
using kro_test::shell_quote;
using kro_test::write_file;
using kro_test::zip_archive;
using kro_test::ZipMember;

void pause_ms(int ms) {
    ::usleep(static_cast<useconds_t>(ms) * 1000);
}

// Whether process `pid` is gone (a zombie counts as gone: it writes nothing).
bool gone(int pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) {
        return true;
    }
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}

struct ResetCase {
    const char* label;
    // How the slow extraction of SLOW.ZIP runs: in the tool itself, or in
    // a process of a session of its own that the tool starts and waits for.
    const char* start;
    int loop_tenths; // how long it would go on writing, in tenths of a second
};

std::ostream& operator<<(std::ostream& out, const ResetCase& c) {
    return out << c.label;
}

class NodeReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(NodeReset, KilledRunLeavesNothingForTheNextCaller) {
    const ResetCase c = GetParam();
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
    const std::string work = board.path("WORK");
    const std::string pids = board.path("writers");
    // The writer notes its pid, then keeps bringing members.
    const std::string loop = "echo $$ >> " + shell_quote(pids) + "; i=0; while [ $i -lt " +
                             std::to_string(c.loop_tenths) + " ]; do i=$((i+1)); : > " +
                             shell_quote(work) + "/DEAD$i.ZIP; sleep 0.1; done";
    std::string slow = loop;
    if (std::string(c.start) == "own session") {
        slow = "setsid sh -c " + shell_quote(loop) + " & wait";
    }
    kro_test::write_fake_tool(board.tools(), "PKUNZIP", board.tool_record(), 0,
                              "case \"$1 $2\" in\n'-o '*SLOW*) " + slow + " ;;\n'-o '*) : > " +
                                  shell_quote(work) + "/README.TXT ;;\nesac");
    write_file(hostile.upload_dir() + "/SLOW.ZIP", "the dead run's upload");
    write_file(hostile.upload_dir() + "/NEXT.ZIP", "the next caller's upload");

    std::vector<kro_test::StartedProgram> first = {
        kro_test::start_program(hostile.spec({"C:\\UP\\SLOW.ZIP"}))};
    ASSERT_GT(first[0].pid, 0);
    for (int waited = 0; waited < 200 && !file_exists(work + "/DEAD2.ZIP"); ++waited) {
        pause_ms(25);
    }
    ASSERT_TRUE(file_exists(work + "/DEAD2.ZIP")) << "the extraction never started";
    ::kill(-first[0].pid, SIGTERM);
    pause_ms(50);
    ::kill(-first[0].pid, SIGKILL);
    const std::vector<kro_test::RunResult> killed = kro_test::finish_programs(first, 30);
    EXPECT_NE(killed[0].signal, 0);
    const std::string dead_log = board.log();

    const kro_test::RunResult next = hostile.run({"C:\\UP\\NEXT.ZIP"});

    expect_no_crash(next);
    EXPECT_EQ(next.exit_status, 0) << next.err;
    const std::string next_log = board.log().substr(dead_log.size());
    EXPECT_NE(next_log.find("(*) Passed Virus Scan\r\n"), std::string::npos) << next_log;
    EXPECT_EQ(next_log.find("DEAD"), std::string::npos) << next_log;
    // Nothing of the dead run is running, and nothing more arrives.
    for (const std::string& line : {read_file(pids)}) {
        size_t at = 0;
        while (at < line.size()) {
            const size_t end = line.find('\n', at);
            const int pid = std::atoi(line.substr(at, end - at).c_str());
            EXPECT_TRUE(gone(pid)) << "writer " << pid << " still runs";
            at = end == std::string::npos ? line.size() : end + 1;
        }
    }
    pause_ms(300);
    EXPECT_EQ(entries(work), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, NodeReset,
                         ::testing::Values(ResetCase{"tool", "tool", 100},
                                           ResetCase{"own_session", "own session", 20}),
                         [](const auto& info) { return std::string(info.param.label); });

// The processes whose environment holds `mark`: every descendant of a run
// started with it, whatever session or parent it has now.
std::vector<int> marked_processes(const std::string& mark) {
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const int pid = std::atoi(entry->d_name);
        const std::string environment = read_file("/proc/" + std::to_string(pid) + "/environ");
        if (environment.find(mark) != std::string::npos && !gone(pid)) {
            found.push_back(pid);
        }
    }
    ::closedir(proc);
    return found;
}

// The real chain: the program starts the PKUNZIP adapter, the adapter
// starts unzip, each in a session of its own. Killed while unzip writes
// thousands of members, all of them end at once with the run.
TEST(NodeResetChain, AdapterAndArchiverEndWithTheRun) {
    HostileBoard hostile;
    hostile.use_recorded_adapters();
    const std::string work = hostile.board().path("WORK");
    std::vector<ZipMember> members;
    for (int i = 0; i < 19000; ++i) {
        members.push_back({"M" + std::to_string(i) + ".TXT", "x"});
    }
    write_file(hostile.upload_dir() + "/MANY.ZIP", zip_archive(members));
    members.clear();
    const std::string mark = "KROSCAN_RESET_MARK=" + std::to_string(::getpid());

    std::vector<kro_test::StartedProgram> first = {
        kro_test::start_program(hostile.spec({"-S", "C:\\UP\\MANY.ZIP"}, {mark}))};
    ASSERT_GT(first[0].pid, 0);
    for (int waited = 0; waited < 4000 && entries(work).empty(); ++waited) {
        pause_ms(2);
    }
    ASSERT_FALSE(entries(work).empty()) << "the extraction never started";
    ::kill(-first[0].pid, SIGKILL);
    const std::vector<kro_test::RunResult> killed = kro_test::finish_programs(first, 30);
    EXPECT_NE(killed[0].signal, 0);

    // Not one of the run's processes goes on; the last is gone at once.
    std::vector<int> left = marked_processes(mark);
    for (int waited = 0; waited < 25 && !left.empty(); ++waited) {
        pause_ms(10);
        left = marked_processes(mark);
    }
    EXPECT_EQ(left, std::vector<int>{});

    write_file(hostile.upload_dir() + "/NEXT.ZIP", zip_archive({{"README.TXT", "clean\r\n"}}));
    const kro_test::RunResult next = hostile.run({"C:\\UP\\NEXT.ZIP"});
    EXPECT_EQ(next.exit_status, 0) << hostile.board().log() << next.err;
    EXPECT_EQ(entries(work), std::vector<std::string>{});
}

} // namespace
} // namespace hostile
