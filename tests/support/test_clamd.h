#pragma once
// A real clamd for a test, on the test signatures: on a socket in the
// test's directory or on a free loopback port, logging every file it
// judges. It goes with the test process, and in any case after a lifetime
// bound, so no daemon outlives a run.

#include <string>
#include <sys/types.h>

namespace tool_test {

constexpr const char* clamd_program = "/usr/sbin/clamd";

// True when clamd, clamdscan and timeout are installed.
bool clamd_available();

class TestClamd {
  public:
    // Works in `dir`: its database, configuration, log and socket go there.
    explicit TestClamd(std::string dir);
    ~TestClamd();
    TestClamd(const TestClamd&) = delete;
    TestClamd& operator=(const TestClamd&) = delete;

    // Starts on the local socket, or on TCP when `tcp`, with `extra`
    // settings and the two alerts unless `alerts` is false; returns "" or
    // what went wrong.
    std::string start(bool tcp, const std::string& extra = "", bool alerts = true);
    void stop();

    const std::string& config() const { return config_; }
    const std::string& socket_path() const { return socket_; }
    int port() const { return port_; }
    // The configuration lines that reach it on TCP.
    std::string tcp_lines() const;
    std::string log() const;
    // How often `part` is in the log, once that has come up to `expected`
    // (clamd may log just after its reply) or after a bound.
    size_t settled(const std::string& part, size_t expected) const;

  private:
    bool up() const;

    std::string dir_;
    std::string config_;
    std::string socket_;
    std::string log_;
    int port_ = 0;
    pid_t pid_ = 0;
};

// A loopback port nothing listens on now.
int free_port();

} // namespace tool_test
