// SCAN through a clamd of the board's own, named by KROSCAN_CLAMD_CONF:
// the daemon loads the signatures once and the adapter hands it the files.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"

extern char** environ;

namespace {

using tool_test::ToolTest;

constexpr const char* clamd_program = "/usr/sbin/clamd";

bool socket_answers(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return up;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ScanDaemon : public ToolTest {
  protected:
    void SetUp() override {
        if (access(clamd_program, X_OK) != 0 || access("/usr/bin/clamdscan", X_OK) != 0) {
            GTEST_SKIP() << "clamd and clamdscan are not installed";
        }
        kro_test::make_directory(at("DB"));
        put("DB/kro-test.hdb", read_text(tool_test::test_signatures()));
        config_ = at("clamd.conf");
        socket_ = at("clamd.sock");
        log_ = at("clamd.log");
        put("clamd.conf", "LocalSocket " + socket_ + "\nDatabaseDirectory " + at("DB") +
                              "\nTemporaryDirectory " + dir_.path() + "\nForeground yes\n" +
                              "AlertEncrypted yes\nAlertExceedsMax yes\nLogFile " + log_ + "\n");
        std::string option = "--config-file=" + config_;
        char* argv[] = {const_cast<char*>("clamd"), option.data(), nullptr};
        // Its own chatter goes to a file beside its log.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string out = at("clamd.out");
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int started = posix_spawn(&clamd_, clamd_program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(started, 0);
        // clamd loads the test signatures in well under a second; the bound
        // only keeps a daemon that never comes up from holding the run.
        for (int tries = 0; tries < 600 && !socket_answers(socket_); ++tries) {
            int status = 0;
            ASSERT_NE(waitpid(clamd_, &status, WNOHANG), clamd_) << read_text(log_);
            usleep(100 * 1000);
        }
        ASSERT_TRUE(socket_answers(socket_)) << read_text(log_);
    }
    void TearDown() override {
        if (clamd_ > 0) {
            kill(clamd_, SIGTERM);
            int status = 0;
            waitpid(clamd_, &status, 0);
        }
    }
    tool_test::Ran scan(const std::string& path) {
        // No database named: the adapter goes to the daemon of the setting.
        return adapter("SCAN", {"/NOMEM", "/NOPAUSE", "/NOBREAK", path}, "",
                       {"KROSCAN_CLAMAV_DB=", "KROSCAN_CLAMD_CONF=" + config_});
    }

    pid_t clamd_ = 0;
    std::string config_;
    std::string socket_;
    std::string log_;
};

TEST_F(ScanDaemon, TheDaemonOfTheSettingScansTheFiles) {
    put("WORK/GAME.EXE", "a clean program\n");
    EXPECT_EQ(scan("WORK\\*.*").code, 0);
    put("WORK/EICAR.COM", tool_test::eicar());
    EXPECT_EQ(scan("WORK\\*.*").code, 1);
    // The finding is the daemon's: it is in its log.
    EXPECT_NE(read_text(log_).find("EICAR.COM: Kro.Test.EICAR"), std::string::npos)
        << read_text(log_);
}

} // namespace
