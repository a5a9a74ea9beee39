// Faults while the run is under way: tools that die or hang, a caller who
// hangs up, a full disk under the log, the work directory taken away.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/hostile/hostile_board.h"
#include "tests/support/fake_tool.h"
#include "tests/support/program_runner.h"
#include "tests/support/zip_writer.h"

namespace hostile {
namespace {

using kro_test::file_exists;
using kro_test::read_file;
using kro_test::write_file;
using kro_test::zip_archive;

class Faults : public GameUploadTest {};

// ---- a tool ended by a signal ----

struct KilledCase {
    std::string label;
    std::string tool;  // the fake that kills itself
    std::string first; // on the call whose first word is this
    int exit_status;   // what the run ends with
    std::string in_log;
};

std::ostream& operator<<(std::ostream& out, const KilledCase& c) {
    return out << c.label;
}

class KilledTool : public Faults, public ::testing::WithParamInterface<KilledCase> {};

TEST_P(KilledTool, IsAFailureNeverAPass) {
    const KilledCase& c = GetParam();
    kro_test::write_fake_tool(board.tools(), c.tool, board.tool_record(), 0,
                              "if [ \"$1\" = " + c.first + " ]; then kill -KILL $$; fi");

    const kro_test::RunResult result = run_game();

    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, c.exit_status) << board.log();
    EXPECT_NE(board.log().find(c.in_log), std::string::npos) << board.log();
    EXPECT_EQ(entries(board.path("WORK")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KilledTool,
    ::testing::Values(KilledCase{"crc_test", "PKUNZIP", "-t", 1, "(*) C:\\UP\\GAME.ZIP Rejected!"},
                      KilledCase{"scan", "SCAN", "/NOMEM", 2, "<!> FAILED Virus Scan\r\n"},
                      KilledCase{"comment", "PKZIP", "-kz", 3, "Error Adding Comment\r\n"},
                      KilledCase{"ad_deletion", "PKZIP", "-kd", 4, "Error Removing Ads\r\n"}),
    [](const auto& info) { return info.param.label; });

// The extraction before the scan ended by a signal: nothing was extracted,
// so nothing was scanned, and the upload must not be called clean.
TEST_F(Faults, ExtractionKilledIsNoCleanScan) {
    kro_test::write_fake_tool(board.tools(), "PKUNZIP", board.tool_record(), 0,
                              "if [ \"$1\" = -o ]; then kill -KILL $$; fi");
    const kro_test::RunResult result = run_game();
    expect_no_crash(result);
    EXPECT_EQ(board.log().find("(*) Passed Virus Scan"), std::string::npos) << board.log();
    EXPECT_NE(result.exit_status, 0);
}

// An extractor that answers a failure having written nothing at all: not
// the note an adapter leaves, not the archive's copy (a disk that filled
// before it started). SCAN then finds an empty directory, which must not
// pass the upload.
TEST_F(Faults, ExtractorThatWroteNothingIsNoCleanScan) {
    hostile.use_recorded_adapters();
    kro_test::write_fake_tool(board.tools(), "PKUNZIP", board.tool_record(), 0,
                              "if [ \"$1\" = -o ]; then exit 255; fi");
    const kro_test::RunResult result = run_game();
    expect_no_crash(result);
    const std::string log = board.log();
    EXPECT_NE(result.exit_status, 0) << log;
    EXPECT_EQ(log.find("(*) Passed Virus Scan"), std::string::npos) << log;
    EXPECT_NE(log.find("<!> FAILED Virus Scan\r\n"
                       "    SCAN.EXE returned an error code of 3\r\n"
                       "      Uncertified file\r\n"),
              std::string::npos)
        << log;
}

// ---- tools that wait for input or leave something running ----

TEST_F(Faults, ToolReadingStandardInputGetsItsEndAtOnce) {
    kro_test::write_fake_tool(board.tools(), "SCAN", board.tool_record(), 0,
                              "cat > /dev/null; read line; cat /dev/tty 2> /dev/null");
    const kro_test::RunResult result = run_game();
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << board.log();
    EXPECT_NE(board.log().find("(*) Passed Virus Scan\r\n"), std::string::npos);
}

struct LeftCase {
    std::string label;
    std::string start; // shell text that leaves LINGER running ("L" stands for it)
};

std::ostream& operator<<(std::ostream& out, const LeftCase& c) {
    return out << c.label;
}

// Processes whose command line holds `token` and that are not zombies.
std::vector<int> running_with(const std::string& token) {
    std::vector<int> found;
    for (const std::string& name : entries("/proc")) {
        if (name.empty() || name[0] < '0' || name[0] > '9') {
            continue;
        }
        const std::string cmdline = read_file("/proc/" + name + "/cmdline");
        const std::string stat = read_file("/proc/" + name + "/stat");
        const size_t close = stat.rfind(')');
        const bool zombie =
            close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
        if (!zombie && cmdline.find(token) != std::string::npos) {
            found.push_back(std::atoi(name.c_str()));
        }
    }
    return found;
}

class LeftRunning : public Faults, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(LeftRunning, NothingOfTheToolOutlivesIt) {
    const std::string linger = board.tools() + "/LINGER";
    kro_test::write_script(board.tools(), "LINGER", "while :; do sleep 1; done");
    std::string start = GetParam().start;
    start.replace(start.find('L'), 1, kro_test::shell_quote(linger));
    kro_test::write_fake_tool(board.tools(), "SCAN", board.tool_record(), 0, start);

    const kro_test::RunResult result = run_game();

    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << board.log();
    std::vector<int> left = running_with(linger);
    for (int i = 0; i < 100 && !left.empty(); ++i) {
        ::usleep(10000);
        left = running_with(linger);
    }
    for (int pid : left) {
        ::kill(pid, SIGKILL);
    }
    EXPECT_EQ(left, std::vector<int>{}) << "still running after the run";
}

INSTANTIATE_TEST_SUITE_P(Processes, LeftRunning,
                         ::testing::Values(LeftCase{"background", "L > /dev/null 2>&1 &"},
                                           LeftCase{"orphaned", "( L > /dev/null 2>&1 & ) &"},
                                           LeftCase{"own_session", "setsid L > /dev/null 2>&1 &"},
                                           LeftCase{"own_session_forked",
                                                    "setsid -f L > /dev/null 2>&1"}),
                         [](const auto& info) { return info.param.label; });

// A tool gets standard input, output and error and nothing else of the
// program's: not the caller's line, not the sysop log, not the console;
// only the run's own two, its lock (3) and its keep channel (4), on which
// a tool may declare a process the run keeps for the upload.
TEST_F(Faults, ToolHoldsNoneOfTheProgramsHandles) {
    const std::string seen = board.path("handles.txt");
    const std::string channel = board.path("channel.txt");
    kro_test::write_fake_tool(board.tools(), "SCAN", board.tool_record(), 0,
                              "ls -l /proc/$$/fd/ | grep -v ' 4 -> pipe:' > " +
                                  kro_test::shell_quote(seen) + "; readlink /proc/$$/fd/4 > " +
                                  kro_test::shell_quote(channel));
    const kro_test::RunResult result = run_game();
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << board.log();
    const std::string handles = read_file(seen);
    ASSERT_FALSE(handles.empty());
    for (const char* held : {"socket:", "pipe:", "SYSOP.LOG", "KRO-SCAN.EXE", "CHAIN.TXT"}) {
        EXPECT_EQ(handles.find(held), std::string::npos) << held << " in\n" << handles;
    }
    EXPECT_EQ(read_file(channel).rfind("pipe:", 0), 0U) << read_file(channel);
}

// The upload taken away between two steps (another program moved it): the
// later steps find it gone, and nothing claims it was scanned.
TEST_F(Faults, UploadRemovedDuringTheRun) {
    kro_test::write_fake_tool(board.tools(), "PKUNZIP", board.tool_record(), 0,
                              "if [ \"$1\" = -t ]; then rm -f " +
                                  kro_test::shell_quote(hostile.upload_dir() + "/GAME.ZIP") +
                                  "; fi");
    const kro_test::RunResult result = run_game();
    expect_no_crash(result);
    EXPECT_EQ(board.log().find("(*) Passed Virus Scan"), std::string::npos) << board.log();
    EXPECT_NE(board.log().find("Internal Error"), std::string::npos) << board.log();
    EXPECT_EQ(entries(board.path("WORK")), std::vector<std::string>{});
}

// ---- the caller hangs up ----

TEST_F(Faults, CallerHangingUpMidLineLeavesTheLogWhole) {
    const kro_test::RunResult whole = run_game();
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const std::string whole_log = board.log();
    ASSERT_GT(whole.caller.size(), 200u);
    ::unlink(board.sysop_log().c_str());
    ::unlink(board.tool_record().c_str());

    // Partway through the banner, in the middle of a line.
    const kro_test::RunResult cut = run_game(150);

    expect_no_crash(cut);
    EXPECT_EQ(cut.exit_status, 0) << cut.err;
    EXPECT_EQ(board.log(), whole_log);
    EXPECT_EQ(cut.out, whole.out) << "the local screen shows the whole run";
    EXPECT_LT(cut.caller.size(), whole.caller.size());
    EXPECT_EQ(entries(board.path("WORK")), std::vector<std::string>{});
}

// Line noise from the caller the whole run long: the receive side takes
// what it can hold and the run goes on as it would.
TEST_F(Faults, CallerFloodingTheLineChangesNothing) {
    const kro_test::RunResult quiet = run_game();
    ASSERT_EQ(quiet.exit_status, 0) << quiet.err;
    const std::string quiet_log = board.log();
    ::unlink(board.sysop_log().c_str());
    kro_test::RunSpec spec = hostile.spec({"C:\\UP\\GAME.ZIP"});
    std::string noise;
    for (int i = 0; i < 100000; ++i) {
        noise += static_cast<char>((i * 7919) & 0xFF);
    }
    spec.caller_sends = noise;

    const kro_test::RunResult noisy = kro_test::run_program(spec);

    expect_no_crash(noisy);
    EXPECT_EQ(noisy.exit_status, 0) << noisy.err;
    EXPECT_EQ(board.log(), quiet_log);
    EXPECT_EQ(noisy.caller, quiet.caller);
}

// ---- the disk fills while the log is written ----

// Runs the program with `mount_dir` on a tmpfs of `size` of its own, in a
// mount namespace of its own: `before` fills it once it is mounted, `after`
// looks at it once the program has ended (what it finds must be written to
// the real disk: the mount goes with the namespace). Returns the program's
// exit code, 77 when no such mount can be had here, -2 when it hung.
int run_on_small_disk(HostileBoard& hostile, const std::vector<std::string>& arguments,
                      const std::string& mount_dir, const char* size,
                      const std::function<void()>& before, const std::function<void()>& after) {
    const kro_test::RunSpec spec = hostile.spec(arguments);
    std::vector<std::string> words{spec.argv0};
    words.insert(words.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<char*> argv = kro_test::c_strings(words);
    std::vector<std::string> env = spec.environment;
    std::vector<char*> envp = kro_test::c_strings(env);
    int caller[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller) != 0) {
        return -1;
    }
    const std::string options = std::string("size=") + size;

    const pid_t supervisor = ::fork();
    if (supervisor == 0) {
        ::setpgid(0, 0);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            ::_exit(77);
        }
        before();
        const pid_t program = ::fork();
        if (program == 0) {
            const int null_fd = ::open("/dev/null", O_RDWR);
            ::dup2(null_fd, 0);
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            ::dup2(caller[1], 3);
            if (::chdir(spec.cwd.c_str()) != 0) {
                ::_exit(126);
            }
            ::execve(spec.program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(caller[1]);
        // The caller's end is drained here, so the program never waits on it.
        char sink[4096];
        while (::read(caller[0], sink, sizeof sink) > 0) {
        }
        int status = 0;
        ::waitpid(program, &status, 0);
        after();
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::close(caller[0]);
    ::close(caller[1]);
    int status = 0;
    for (int waited_ms = 0; waited_ms < 120000; waited_ms += 10) {
        if (::waitpid(supervisor, &status, WNOHANG) == supervisor) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::usleep(10000);
    }
    ::kill(-supervisor, SIGKILL);
    ::waitpid(supervisor, &status, 0);
    return -2;
}

// Fills the file system of `dir` to its last byte.
void fill_up(const std::string& dir) {
    const int filler = ::open((dir + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'F');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, block.data(), 1) > 0) {
    }
    ::close(filler);
}

TEST_F(Faults, DiskFullWhileTheLogIsWritten) {
    const kro_test::RunResult whole = run_game();
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const std::string whole_log = board.log();
    const std::string old_log(4096 - 100, 'o');

    // The old log leaves a little of its first page; nothing else is free.
    const std::string comment = read_file(board.gfiles() + "/KRO-SCAN.CMT");
    const std::string ads = read_file(board.gfiles() + "/KRO-SCAN.ADS");
    const std::string gfiles = board.gfiles();
    const std::string log_path = board.sysop_log();
    const std::string copy = board.path("LOG.COPY");
    const int status = run_on_small_disk(
        hostile, {"C:\\UP\\GAME.ZIP"}, gfiles, "64k",
        [&] {
            write_file(gfiles + "/KRO-SCAN.CMT", comment);
            write_file(gfiles + "/KRO-SCAN.ADS", ads);
            write_file(log_path, old_log);
            fill_up(gfiles);
        },
        [&] { write_file(copy, read_file(log_path)); });
    if (status == 77) {
        GTEST_SKIP() << "no private tmpfs mount here";
    }

    EXPECT_EQ(status, 0) << "the run goes on when its log cannot grow";
    const std::string log = read_file(board.path("LOG.COPY"));
    ASSERT_GE(log.size(), old_log.size());
    EXPECT_EQ(log.substr(0, old_log.size()), old_log);
    const std::string written = log.substr(old_log.size());
    EXPECT_LT(written.size(), whole_log.size()) << "the disk was not full";
    EXPECT_EQ(written, whole_log.substr(0, written.size())) << "what fits is the log's start";
    EXPECT_EQ(entries(board.path("WORK")), std::vector<std::string>{});
}

// ---- the work directory taken away ----

// A clean archive whose CRC test removes the work directory first: the
// extraction has nowhere to go, so the scan cannot have seen the members.
TEST_F(Faults, WorkDirectoryRemovedDuringTheRun) {
    hostile.use_recorded_adapters();
    const std::string real = board.tools() + "/PKUNZIP.REAL";
    ::rename((board.tools() + "/PKUNZIP").c_str(), real.c_str());
    kro_test::write_script(board.tools(), "PKUNZIP",
                           "if [ \"$1\" = -t ]; then rm -rf " +
                               kro_test::shell_quote(board.path("WORK")) + "; fi\nexec " +
                               kro_test::shell_quote(real) + " \"$@\"");
    write_file(hostile.upload_dir() + "/GAME.ZIP",
               zip_archive({{"GAME.EXE", eicar()}, {"README.TXT", "read me\r\n"}}));
    write_file(hostile.upload_dir() + "/TWO.ZIP", zip_archive({{"TWO.EXE", eicar()}}));
    write_file(hostile.upload_dir() + "/LIST.TXT", "C:\\UP\\GAME.ZIP\r\nC:\\UP\\TWO.ZIP\r\n");
    hostile.outside_events();
    auto before = snapshot(board.root());

    const kro_test::RunResult result = hostile.run({"-@C:\\UP\\LIST.TXT"});

    expect_no_crash(result);
    EXPECT_EQ(hostile.outside_events(), std::vector<std::string>{});
    EXPECT_EQ(board.log().find("(*) Passed Virus Scan"), std::string::npos) << board.log();
    EXPECT_EQ(result.exit_status, 2) << board.log();
    EXPECT_FALSE(file_exists(board.path("GAME.EXE")));
    EXPECT_FALSE(file_exists(board.path("TWO.EXE")));
    EXPECT_EQ(entries(board.path("WORK")), std::vector<std::string>{});
    auto after = snapshot(board.root());
    for (auto* seen : {&before, &after}) {
        for (const char* changing :
             {"GFILES/SYSOP.LOG", "words.log", "tools.log", "WORK", "UP/GAME.ZIP", "UP/TWO.ZIP"}) {
            seen->erase(changing);
        }
    }
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace hostile

namespace hostile {
namespace {

// A bomb that fills the work directory's disk before the member behind it
// is reached: the extraction fails, and what is left cannot vouch for the
// upload. The test virus sits behind the bomb. The extraction's note
// (made before the disk filled) stays, and SCAN answers 3 for it, or 1
// where ClamAV finds the virus in the archive's copy beside the members.
TEST_F(Faults, BombFillingTheWorkDiskIsNoCleanScan) {
    hostile.use_recorded_adapters();
    kro_test::TempDir stage("kro-stage");
    const std::string zeros = stage / "ZEROS.DAT";
    const int fd = ::open(zeros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::ftruncate(fd, 48L << 20), 0);
    ::close(fd);
    write_file(stage / "GAME.EXE", eicar());
    kro_test::RunSpec zip;
    zip.program = "/usr/bin/zip";
    zip.arguments = {"-q", "-9", "BOMB.ZIP", "ZEROS.DAT", "GAME.EXE"};
    zip.cwd = stage.path();
    zip.environment = {"PATH=/usr/bin:/bin"};
    zip.deadline_seconds = 60;
    ASSERT_EQ(kro_test::run_program(zip).exit_status, 0);
    kro_test::copy_file(stage / "BOMB.ZIP", hostile.upload_dir() + "/BOMB.ZIP", 0644);
    const std::string work = board.path("WORK");
    kro_test::make_directory(work);
    const std::string left = board.path("WORK.LEFT");

    const int status = run_on_small_disk(
        hostile, {"C:\\UP\\BOMB.ZIP"}, work, "16m", [] {},
        [&] {
            std::string names;
            for (const std::string& name : entries(work)) {
                if (name != ".kroscan") { // the upload's state, no file of it
                    names += name + "\n";
                }
            }
            write_file(left, names);
        });
    if (status == 77) {
        GTEST_SKIP() << "no private tmpfs mount here";
    }

    EXPECT_EQ(status, 2) << board.log();
    EXPECT_EQ(board.log().find("(*) Passed Virus Scan"), std::string::npos) << board.log();
    const std::string log = board.log();
    EXPECT_TRUE(log.find("    SCAN.EXE returned an error code of 3\r\n"
                         "      Uncertified file\r\n") != std::string::npos ||
                log.find("    SCAN.EXE returned an error code of 1\r\n"
                         "      Virus Detected!!\r\n") != std::string::npos)
        << log;
    EXPECT_EQ(read_file(left), "");
}

} // namespace
} // namespace hostile

namespace hostile {
namespace {

// A caller's name that holds terminal controls, shown on the sysop's own
// terminal: the console shows their glyphs and the terminal acts on none.
struct ConsoleCase {
    std::string label;
    std::string locale;
    std::string shown; // what stands for the escape byte
};

std::ostream& operator<<(std::ostream& out, const ConsoleCase& c) {
    return out << c.label;
}

class ControlsInTheAlias : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ControlsInTheAlias, ReachTheSysopsTerminalAsGlyphs) {
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
    kro_test::SessionLines session;
    session.line(2) = "\x1b]0;OWNED\x07\x1b[2J\x9b"
                      "2J\x7f";
    board.write_session(session);
    write_file(hostile.upload_dir() + "/GAME.ZIP", "an upload");
    kro_test::RunSpec spec = hostile.spec({"C:\\UP\\GAME.ZIP"}, {"LANG=" + GetParam().locale});
    spec.stdout_on_pty = true;

    const kro_test::RunResult result = kro_test::run_program(spec);

    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string& screen = result.out;
    EXPECT_NE(screen.find(GetParam().shown + "]0;OWNED"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\x1b]"), std::string::npos);
    EXPECT_EQ(screen.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(screen.find("\x9b"), std::string::npos);
    // The log keeps the name as the session file gave it.
    EXPECT_NE(board.log().find(session.line(2)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Console, ControlsInTheAlias,
                         ::testing::Values(ConsoleCase{"utf8", "C.UTF-8", "\xe2\x86\x90"},
                                           ConsoleCase{"plain", "C", "?"}),
                         [](const auto& info) { return info.param.label; });

} // namespace
} // namespace hostile

namespace hostile {
namespace {

// A run that was killed (the BBS ends a node whose caller dropped) leaves
// its work directory as it was. The next upload on that node must be
// judged on its own: what the last one left is no part of it.
TEST(LeftInTheWorkDirectory, IsNoPartOfTheNextUpload) {
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
    hostile.use_recorded_adapters();
    kro_test::make_directory(board.path("WORK"));
    write_file(board.path("WORK/LEFT.EXE"), eicar());
    write_file(hostile.upload_dir() + "/GAME.ZIP", zip_archive({{"README.TXT", "clean\r\n"}}));

    const kro_test::RunResult result = hostile.run({"C:\\UP\\GAME.ZIP"});

    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << board.log();
    EXPECT_NE(board.log().find("(*) Passed Virus Scan\r\n"), std::string::npos) << board.log();
    EXPECT_EQ(work_entries_listed(board.path("WORK")), std::vector<std::string>{});
}

} // namespace
} // namespace hostile

namespace hostile {
namespace {

// The same in a batch, where a failing upload is deleted: a damaged
// archive the killed run left must not cost the next caller the upload.
TEST(LeftInTheWorkDirectory, CostsNoUploadInABatch) {
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
    hostile.use_recorded_adapters();
    kro_test::make_directory(board.path("WORK"));
    std::string damaged = zip_archive({{"README.TXT", "some text to damage\r\n"}});
    damaged[40] ^= 0x55;
    write_file(board.path("WORK/LEFT.ZIP"), damaged);
    write_file(hostile.upload_dir() + "/GAME.ZIP", zip_archive({{"README.TXT", "clean\r\n"}}));
    write_file(hostile.upload_dir() + "/LIST.TXT", "C:\\UP\\GAME.ZIP\r\n");

    const kro_test::RunResult result = hostile.run({"-@C:\\UP\\LIST.TXT"});

    expect_no_crash(result);
    EXPECT_TRUE(kro_test::file_exists(hostile.upload_dir() + "/GAME.ZIP")) << board.log();
    EXPECT_EQ(result.exit_status, 0) << board.log();
}

} // namespace
} // namespace hostile
