// The upload's own clamd: started by the first SCAN of a work directory in
// a run, used by the later SCANs of the upload, and gone with the upload's
// state, with the run's end, and with a run that is killed. The run here
// is a process of the test's own, forked: it holds the run lock on the
// work directory and starts SCAN through the layer, as KRO-SCAN does.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "platform/dos/files.h"
#include "platform/dos/kept_children.h"
#include "platform/dos/run_lock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_clamd.h"
#include "tests/tools/tool_harness.h"

namespace {

// The children of process `pid` ("self" for ours), as the kernel lists them.
std::vector<pid_t> children(const std::string& pid) {
    std::vector<pid_t> out;
    for (const std::string& task : kro_test::entries("/proc/" + pid + "/task")) {
        const std::string list =
            kro_test::read_file("/proc/" + pid + "/task/" + task + "/children");
        const char* p = list.c_str();
        char* end = nullptr;
        for (long child = std::strtol(p, &end, 10); end != p; child = std::strtol(p, &end, 10)) {
            out.push_back(static_cast<pid_t>(child));
            p = end;
        }
    }
    return out;
}

bool running(pid_t pid) {
    // A zombie has ended: field 3 of its stat is Z.
    const std::string stat = kro_test::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// True once none of `pids` runs, within a few seconds.
bool all_gone(const std::vector<pid_t>& pids) {
    for (int tries = 0; tries < 100; ++tries) {
        bool any = false;
        for (pid_t pid : pids) {
            any = any || running(pid);
        }
        if (!any) {
            return true;
        }
        usleep(50 * 1000);
    }
    return false;
}

class UploadClamd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kro_test::clamd_available()) {
            GTEST_SKIP() << "clamd, clamdscan or timeout is not installed";
        }
        kro_test::make_directory(dir_ / "WORK");
        kro_test::make_directory(dir_ / "WORK/.kroscan");
        kro_test::make_directory(dir_ / "DB");
        kro_test::write_file(dir_ / "DB/kro-test.hdb",
                             kro_test::read_file(tool_test::test_signatures()));
        kro_test::write_file(dir_ / "WORK/GAME.EXE", "a clean program\n");
    }

    // In the forked run: SCAN of the work directory through the layer;
    // its exit code, or -1.
    int scan() const {
        std::string name = "SCAN";
        std::string a = "/NOMEM", b = "/NOPAUSE", c = "/NOBREAK", path = "WORK\\*.*";
        char* argv[] = {name.data(), a.data(), b.data(), c.data(), path.data(), nullptr};
        const std::string program = std::string(KROSCAN_TOOL_DIR) + "/SCAN";
        const int out = open((dir_ / "scan.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dos::ChildSpec spec;
        spec.host_program = program.c_str();
        spec.argv = argv;
        spec.stdout_fd = out;
        spec.stderr_fd = out;
        spec.cwd = dir_.path().c_str();
        spec.timeout_s = 120;
        dos::ChildResult result;
        const int ran = dos::run_child(spec, result);
        close(out);
        return ran == 0 && result.signal == 0 ? result.exit_code : -1;
    }

    // Sets the forked run up: the signatures and no daemon of the board's,
    // the lock on the work directory.
    bool become_run() const {
        setenv("KROSCAN_CLAMAV_DB", (dir_ / "DB").c_str(), 1);
        setenv("KROSCAN_CLAMD_CONF", (dir_ / "no-board-clamd.conf").c_str(), 1);
        setenv("KROSCAN_DRIVE_C", dir_.path().c_str(), 1);
        return chdir(dir_.path().c_str()) == 0 && dos::hold_run_lock((dir_ / "WORK").c_str()) == 0;
    }

    // Runs `body` as the run, in a process of its own; what it notes ("pid
    // ..." lines, failures) goes to a file the test reads after.
    template <typename Body>
    int as_run(Body body) {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(become_run() ? body() : 99);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void note(const std::string& line) const { kro_test::append_file(dir_ / "notes", line + "\n"); }

    // The keeper (the run's one child once SCAN has ended) and its clamd.
    std::vector<pid_t> keeper_and_clamd() const {
        std::vector<pid_t> pids = children("self");
        if (pids.size() == 1) {
            const std::vector<pid_t> below = children(std::to_string(pids[0]));
            pids.insert(pids.end(), below.begin(), below.end());
        }
        return pids;
    }

    std::vector<pid_t> noted_pids() const {
        std::vector<pid_t> pids;
        const std::string notes = kro_test::read_file(dir_ / "notes");
        for (size_t at = notes.find("pid "); at != std::string::npos;
             at = notes.find("pid ", at + 1)) {
            pids.push_back(static_cast<pid_t>(std::atol(notes.c_str() + at + 4)));
        }
        return pids;
    }

    kro_test::TempDir dir_{"kro-upload-clamd"};
};

TEST_F(UploadClamd, TheFirstScanStartsItTheLaterScansUseItAndItGoesWithTheState) {
    const int code = as_run([this] {
        if (scan() != 0) {
            return 1;
        }
        const std::vector<pid_t> daemon = keeper_and_clamd();
        if (dos::kept_process_count() != 1 || daemon.size() != 2) {
            return 2;
        }
        // Signatures that know nothing of the test file: clamscan, which
        // loads them anew, would pass it; the daemon loaded the old ones.
        kro_test::write_file(dir_ / "DB/kro-test.hdb",
                             "0123456789abcdef0123456789abcdef:1:Kro.Test.Nothing\n");
        kro_test::write_file(dir_ / "WORK/EICAR.COM", tool_test::eicar());
        if (scan() != 1) {
            return 3;
        }
        if (keeper_and_clamd() != daemon) {
            return 4; // another daemon
        }
        if (dos::remove_tree("WORK\\.kroscan") != 0 || dos::kept_process_count() != 0) {
            return 5;
        }
        return all_gone(daemon) ? 0 : 6;
    });
    EXPECT_EQ(code, 0) << kro_test::read_file(dir_ / "scan.out");
}

TEST_F(UploadClamd, ItGoesWhenTheRunEnds) {
    const int code = as_run([this] {
        if (scan() != 0) {
            return 1;
        }
        for (pid_t pid : keeper_and_clamd()) {
            note("pid " + std::to_string(pid));
        }
        std::exit(0); // the run's own end, as KRO-SCAN ends
        return 0;
    });
    ASSERT_EQ(code, 0) << kro_test::read_file(dir_ / "scan.out");
    const std::vector<pid_t> daemon = noted_pids();
    ASSERT_EQ(daemon.size(), 2U) << kro_test::read_file(dir_ / "notes");
    EXPECT_TRUE(all_gone(daemon));
}

// A run killed outright leaves no keeper and no clamd, and the node's next
// run gets the lock.
TEST_F(UploadClamd, ItGoesWithARunThatIsKilled) {
    const int code = as_run([this] {
        if (scan() != 0) {
            return 1;
        }
        for (pid_t pid : keeper_and_clamd()) {
            note("pid " + std::to_string(pid));
        }
        kill(getpid(), SIGKILL);
        return 2;
    });
    ASSERT_EQ(code, 128 + SIGKILL) << kro_test::read_file(dir_ / "scan.out");
    const std::vector<pid_t> daemon = noted_pids();
    ASSERT_EQ(daemon.size(), 2U) << kro_test::read_file(dir_ / "notes");
    EXPECT_TRUE(all_gone(daemon));
    const int fd = open((dir_ / "WORK").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool locked = false;
    for (int tries = 0; tries < 100 && !locked; ++tries) {
        locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked) {
            usleep(50 * 1000);
        }
    }
    close(fd);
    EXPECT_TRUE(locked) << "the run's lock is still held";
}

// SCAN started by hand, not by a run, keeps nothing running: clamscan.
TEST_F(UploadClamd, ScanOutsideARunStartsNone) {
    tool_test::Launch launch;
    launch.cwd = dir_.path();
    launch.env = {"KROSCAN_CLAMAV_DB=" + (dir_ / "DB"),
                  "KROSCAN_CLAMD_CONF=" + (dir_ / "no-board-clamd.conf")};
    tool_test::Ran ran =
        tool_test::run_adapter("SCAN", {"/NOMEM", "/NOPAUSE", "/NOBREAK", "WORK\\*.*"}, launch);
    EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
    EXPECT_FALSE(kro_test::file_exists(dir_ / "WORK/.kroscan/clamd.conf"));
}

} // namespace
