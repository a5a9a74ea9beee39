// What a child finds when it starts: its session, its descriptors, its
// signals; and that nothing of it is left running.

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "platform/dos/errors.h"
#include "platform/dos/process.h"
#include "platform/pc/interrupts.h"
#include "tests/support/process_fixture.h"

namespace {

using process_test::Outcome;
using process_test::ProcessTest;

// Starts real children through dos::spawn and dos::run_child and checks what they inherit, mostly
// with small shell scripts that inspect themselves and answer by exit code or console text. spawn
// is given a name to find on PATH, while run_child takes a ChildSpec with the program's path and
// fills in a ChildResult. Tests that replace the program's session or standard descriptors do it
// inside in_child, so that the test program keeps its own. The parameterized suite at the end
// covers programs that cannot be started.
class ChildStart : public ProcessTest {
  protected:
    // Runs bin/TOOL through spawn and returns its return-code word.
    int run_tool(const std::string& body) {
        std::string bin = subdir("bin");
        script(bin, "TOOL", body);
        // This changes PATH in the test program itself. bin comes first so that TOOL is found
        // there, and the system directories stay so that scripts can call cat, ls and readlink.
        setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
        char name[] = "TOOL";
        char* argv[] = {name, nullptr};
        return dos::spawn("TOOL", argv);
    }
};

TEST_F(ChildStart, HasNoControllingTerminal) {
    // The program itself gets a terminal (a pty made its controlling one),
    // so that the child's failure to open /dev/tty is the session's doing.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a static buffer that a later call may overwrite, so the name is copied.
    std::string slave = ptsname(master);
    std::string bin = subdir("bin");
    // The subshell keeps a failed redirection from ending the script. Exit 0 means /dev/tty could
    // be opened; 1, the result wanted, means it could not.
    script(bin, "TOOL", "( : </dev/tty ) 2>/dev/null && exit 0; exit 1");
    Outcome out = in_child(root, bin + ":/usr/bin:/bin", [&] {
        // Must come before the open: only a session leader without a controlling terminal gains
        // one by opening a tty. The codes -2 and -3 keep setup failures apart from spawn's -1.
        if (setsid() < 0) {
            return -2;
        }
        int tty = open(slave.c_str(), O_RDWR); // becomes the controlling terminal
        // Proves that /dev/tty does open here; without this the child's failure would prove
        // nothing.
        int check = open("/dev/tty", O_RDWR);
        if (tty < 0 || check < 0) {
            return -3;
        }
        close(check);
        char name[] = "TOOL";
        char* argv[] = {name, nullptr};
        return dos::spawn("TOOL", argv);
    });
    close(master);
    EXPECT_EQ(out.result, 1);
}

// A session leader's session id equals its process id, which the shell gives as $$. Splitting the
// line on blanks is enough because the program name in field 2 contains none.
TEST_F(ChildStart, LeadsASessionOfItsOwn) {
    // Field 6 of /proc/PID/stat is the session id.
    EXPECT_EQ(run_tool("set -- $(cat /proc/$$/stat); [ \"$6\" = \"$$\" ] && exit 0; exit 1"), 0);
}

TEST_F(ChildStart, ReadsStandardInputFromDevNull) {
    // /dev/null is at its end at once, so read fails and the script goes on to exit 0; any line
    // read would give 1.
    EXPECT_EQ(run_tool("readlink /proc/$$/fd/0; read line && exit 1; exit 0"), 0);
    EXPECT_EQ(console_text(), "/dev/null\n");
}

TEST_F(ChildStart, GetsNoneOfTheProgramsDescriptors) {
    std::string secret = root + "/held-open.dat";
    int held = open(secret.c_str(), O_RDWR | O_CREAT, 0644); // no close-on-exec
    ASSERT_GE(held, 0);
    // A second copy far above the low numbers catches a clean-up that covers only the first few
    // descriptors.
    int high = dup2(held, 57);
    ASSERT_EQ(high, 57);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);

    // $$ stays the shell's process id, so ls lists the descriptors of the child and not its own.
    EXPECT_EQ(run_tool("ls -l /proc/$$/fd"), 0);
    std::string listing = console_text();
    EXPECT_EQ(listing.find("held-open"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("pipe:"), std::string::npos) << listing;
    EXPECT_NE(listing.find("0 -> /dev/null"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1 -> " + console_path), std::string::npos) << listing;
    for (int fd : {held, high, pipe_fds[0], pipe_fds[1]}) {
        close(fd);
    }
}

TEST_F(ChildStart, SignalsStartAtTheirDefaults) {
    // The program ignores SIGHUP and SIGPIPE; its children must not.
    struct sigaction old_hup {
    }, old_pipe{};
    // init_process changes the handling for the whole test program, so the old actions are saved
    // and put back at the end.
    sigaction(SIGHUP, nullptr, &old_hup);
    sigaction(SIGPIPE, nullptr, &old_pipe);
    dos::init_process();
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    // A blocked signal mask survives fork and exec. If the child kept it, its SIGTERM would stay
    // pending and the script would reach exit 0.
    sigprocmask(SIG_BLOCK, &block, &old_mask);

    // The high byte 2 marks an end by signal and the low byte is its number, so SIGHUP, 1, gives
    // 0x0201. An ignored signal would stay ignored across exec and give 0.
    EXPECT_EQ(run_tool("kill -HUP $$; exit 0"), 0x0200 | SIGHUP);
    EXPECT_EQ(run_tool("kill -TERM $$; exit 0"), 0x0200 | SIGTERM);

    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    sigaction(SIGPIPE, &old_pipe, nullptr);
}

TEST_F(ChildStart, WritesToNothingWhileVideoAccessIsOff) {
    pc::Regs regs;
    regs.ax = 0x1201; // video access off
    regs.bx = 0x0032;
    pc::int86(0x10, regs);
    EXPECT_EQ(run_tool("echo hidden; echo hidden too >&2"), 0);
    // Both registers are loaded again, so the second call does not depend on what the first left
    // in them.
    regs.ax = 0x1200;
    regs.bx = 0x0032;
    pc::int86(0x10, regs);
    EXPECT_EQ(run_tool("echo shown"), 0);
    // The hidden lines must be dropped, not held back and shown once access is on again.
    EXPECT_EQ(console_text(), "shown\n");
}

TEST_F(ChildStart, TimeOutEndsTheWholeSession) {
    std::string bin = subdir("bin");
    std::string pid_file = root + "/pid";
    std::string moved_file = root + "/moved";
    // One helper stays in the child's process group, one moves to a group
    // of its own within the session.
    script(bin, "HANG",
           "sleep 60 & echo $! >" + pid_file + "\n" +
               "perl -e 'setpgrp(0, 0); sleep 60' & echo $! >" + moved_file + "\n" + "sleep 60");
    std::string program = bin + "/HANG";
    char* argv[] = {program.data(), nullptr};
    dos::ChildSpec spec;
    spec.host_program = program.c_str();
    spec.argv = argv;
    // One second against sleeps of 60, so only the time-out can end the script this early.
    spec.timeout_s = 1;
    dos::ChildResult result;
    // A time-out is no failure to start: the call returns 0 and the result tells how the child
    // ended.
    ASSERT_EQ(dos::run_child(spec, result), 0);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.signal, SIGKILL);

    // The helpers went with it: gone, or zombies waiting for whoever
    // adopted them.
    for (const std::string& file : {pid_file, moved_file}) {
        // atoi gives 0 for an empty file, so the check below also catches a helper that never
        // wrote its number.
        pid_t left = std::atoi(read_file(file).c_str());
        ASSERT_GT(left, 0) << file;
        std::string stat = read_file("/proc/" + std::to_string(left) + "/stat");
        if (!stat.empty()) {
            // The name in parentheses may itself hold blanks or a parenthesis, so the last one is
            // sought. In "123 (sleep) Z 1" the state letter stands two places after it.
            size_t close_paren = stat.rfind(')');
            ASSERT_NE(close_paren, std::string::npos);
            EXPECT_EQ(stat.substr(close_paren + 2, 1), "Z") << file << ": " << stat;
        }
    }
}

TEST_F(ChildStart, RunsInTheDirectoryGiven) {
    std::string work = subdir("work");
    std::string out_path = root + "/out.txt";
    // The descriptor is close-on-exec, yet the child must still receive it as its standard output.
    int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out_fd, 0);
    char a0[] = "pwd";
    char* argv[] = {a0, nullptr};
    dos::ChildSpec spec;
    spec.host_program = "/bin/pwd";
    spec.argv = argv;
    spec.stdout_fd = out_fd;
    spec.cwd = work.c_str();
    dos::ChildResult result;
    ASSERT_EQ(dos::run_child(spec, result), 0);
    close(out_fd);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(out_path), work + "\n");
    EXPECT_EQ(console_text(), "");
}

TEST_F(ChildStart, DescriptorsGivenMayBeTheStandardOnesCrossed) {
    // The program's own 1 and 2 handed over the other way round: neither
    // may be overwritten before the child has its copy.
    std::string a = root + "/a.txt";
    std::string b = root + "/b.txt";
    std::string bin = subdir("bin");
    script(bin, "BOTH", "echo out; echo err >&2");
    std::string program = bin + "/BOTH";
    Outcome out = in_child(root, "/usr/bin:/bin", [&] {
        int fd_a = open(a.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fd_b = open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd_a < 0 || fd_b < 0 || dup2(fd_a, 1) != 1 || dup2(fd_b, 2) != 2) {
            return -2;
        }
        char* argv[] = {program.data(), nullptr};
        dos::ChildSpec spec;
        spec.host_program = program.c_str();
        spec.argv = argv;
        // The child's 1 must be b.txt and its 2 a.txt. Copying 2 onto 1 and then 1 onto 2 would
        // send both to b.txt, so a copy has to be set aside first.
        spec.stdout_fd = 2;
        spec.stderr_fd = 1;
        dos::ChildResult result;
        return dos::run_child(spec, result) == 0 ? result.exit_code : -1;
    });
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(read_file(a), "err\n");
    EXPECT_EQ(read_file(b), "out\n");
}

struct StartFailure {
    const char* label;
    const char* file_body; // null: no file at all
    unsigned mode;
    int error;
};

std::ostream& operator<<(std::ostream& out, const StartFailure& c) {
    return out << c.label;
}

// execve gives the same error for a missing file and a missing interpreter, hence the same number
// in the first and last rows.
const StartFailure start_failures[] = {
    {"missing", nullptr, 0, dos::err_not_found},
    {"not_executable", "#!/bin/sh\nexit 0\n", 0644, dos::err_access},
    {"no_interpreter_line", "garbage\n", 0755, dos::err_bad_format},
    {"interpreter_missing", "#!/nonexistent/shell\n", 0755, dos::err_not_found},
};

class ChildStartFailure : public ProcessTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ChildStartFailure, IsReportedWithTheDosNumber) {
    std::string program = root + "/PROG";
    if (GetParam().file_body != nullptr) {
        plain_file(program, GetParam().file_body, GetParam().mode);
    }
    char* argv[] = {program.data(), nullptr};
    dos::ChildSpec spec;
    spec.host_program = program.c_str();
    spec.argv = argv;
    dos::ChildResult result;
    dos::error = 0;
    EXPECT_EQ(dos::run_child(spec, result), -1);
    EXPECT_EQ(dos::error, GetParam().error);
    EXPECT_NE(dos::error, dos::err_no_memory);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildStartFailure, ::testing::ValuesIn(start_failures),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
