/*
 * Runs clamd as a child process under timeout, from its written configuration to its reaping.
 * start() picks the listeners, writes the configuration, forks, and then polls up(), which takes
 * an accepted connection as the sign that the daemon is ready. up() chooses its address from port_
 * and local_, so start() sets both before it polls. pid_ holds the child that stop() still has to
 * end and reap; 0 means there is none, which makes stop() harmless before a start and when the
 * destructor calls it again.
 */
#include "tests/support/test_clamd.h"

#include <csignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"
#include "tests/support/text_count.h"

namespace kro_test {

namespace {

constexpr const char* timeout_program = "/usr/bin/timeout";

// Takes the port in host byte order. Port 0 is meant for bind, where it asks the kernel to choose.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool connects(int family, const sockaddr* address, socklen_t length) {
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    bool up = connect(fd, address, length) == 0;
    close(fd);
    return up;
}

} // namespace

bool clamd_available() {
    return access(clamd_program, X_OK) == 0 && access("/usr/bin/clamdscan", X_OK) == 0 &&
           access(timeout_program, X_OK) == 0;
}

// Binding to port 0 makes the kernel pick a port, and getsockname reads back which. The socket is
// closed before returning, so the port is not reserved for the caller.
int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

TestClamd::TestClamd(std::string dir)
    : dir_(std::move(dir)), config_(dir_ + "/clamd.conf"), socket_(dir_ + "/clamd.sock"),
      log_(dir_ + "/clamd.log") {}

TestClamd::~TestClamd() {
    stop();
}

std::string TestClamd::tcp_lines() const {
    return "TCPSocket " + std::to_string(port_) + "\nTCPAddr 127.0.0.1\n";
}

std::string TestClamd::log() const {
    return read_file(log_);
}

// Polls the log up to 100 times, 50 ms apart, so about 5 seconds at most. The last count is
// returned whether it is below or above `expected`; with `expected` 0 there is no wait.
size_t TestClamd::settled(const std::string& part, size_t expected) const {
    size_t count = count_of(log(), part);
    for (int tries = 0; tries < 100 && count < expected; ++tries) {
        usleep(50 * 1000);
        count = count_of(log(), part);
    }
    return count;
}

bool TestClamd::up() const {
    // With both listeners configured the local socket is the one asked; TCP is tried when it
    // stands alone.
    if (!local_ && port_ > 0) {
        sockaddr_in address = loopback(port_);
        return connects(AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the field is copied at most, so the zeroed last byte still ends the
    // string.
    socket_.copy(address.sun_path, sizeof address.sun_path - 1);
    return connects(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

std::string TestClamd::start(bool tcp, const std::string& extra, bool alerts) {
    ClamdSetup setup;
    setup.local = !tcp;
    setup.tcp = tcp;
    setup.extra = extra;
    setup.alerts = alerts;
    return start(setup);
}

std::string TestClamd::start(const ClamdSetup& setup) {
    std::string database = setup.database;
    if (database.empty()) {
        database = dir_ + "/DB";
        make_directory(database);
        write_file(database + "/kro-test.hdb", read_file(test_signatures()));
    }
    // Chosen before the configuration is put together, because tcp_lines() reads port_.
    port_ = setup.tcp ? free_port() : 0;
    if (setup.tcp && port_ == 0) {
        return "no free loopback port";
    }
    local_ = setup.local;
    std::string listen =
        (setup.tcp ? tcp_lines() : "") + (setup.local ? "LocalSocket " + socket_ + "\n" : "");
    write_file(config_, listen + "DatabaseDirectory " + database + "\nTemporaryDirectory " + dir_ +
                            "\nForeground yes\nLogClean yes\nLogFile " + log_ + "\n" +
                            (setup.alerts ? "AlertEncrypted yes\nAlertExceedsMax yes\n" : "") +
                            setup.extra);
    std::string option = "--config-file=" + config_;
    std::string lifetime = std::to_string(setup.lifetime_s);
    std::string out = dir_ + "/clamd.out";
    pid_ = fork();
    if (pid_ < 0) {
        pid_ = 0;
        return "fork failed";
    }
    if (pid_ == 0) {
        // Gone with its starter, or at the latest when its lifetime is up.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The log descriptor closes on exec, but the copies dup2 makes on 1 and 2 do not carry
        // that flag, so clamd's messages still reach the file.
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // pid_ is therefore the pid of timeout, which passes a SIGTERM on to clamd. If the exec
        // fails, the exit below shows up in the parent's waitpid as a daemon that ended.
        execl(timeout_program, "timeout", lifetime.c_str(), clamd_program, option.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The bound only keeps a daemon that never comes up from holding the run.
    for (int tries = 0; tries < setup.start_limit_s * 10 && !up(); ++tries) {
        int status = 0;
        // This waitpid has already reaped the child, so pid_ goes back to 0 lest stop() signal a
        // pid that may belong to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            return "clamd ended: " + read_file(out);
        }
        usleep(100 * 1000);
    }
    // A child that is running but not answering keeps its pid_ here, so stop() can still end it.
    return up() ? "" : "clamd did not come up: " + read_file(out);
}

void TestClamd::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }
}

} // namespace kro_test
