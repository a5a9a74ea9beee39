#pragma once
// A real clamd for a test or a measurement: on a socket in its directory,
// on a free loopback port, or both, with the test signatures or a
// database of the caller's, logging every file it judges. It goes with the
// process that started it, and in any case after a lifetime bound, so no
// daemon outlives a run.

#include <string>
#include <sys/types.h>

namespace kro_test {

constexpr const char* clamd_program = "/usr/sbin/clamd";

// True when clamd, clamdscan and timeout are installed.
bool clamd_available();

// How a daemon is set up.
struct ClamdSetup {
    bool local = true;      // listens on DIR/clamd.sock
    bool tcp = false;       // and on a free loopback port
    std::string database;   // its DatabaseDirectory; empty: DIR/DB with the test signatures
    std::string extra;      // more configuration lines
    bool alerts = true;     // AlertEncrypted and AlertExceedsMax
    int lifetime_s = 250;   // gone after this long whatever happens
    int start_limit_s = 60; // loading the database may take this long
};

class TestClamd {
  public:
    // Works in `dir`: its configuration, log, socket (and test database) go there.
    explicit TestClamd(std::string dir);
    ~TestClamd();
    TestClamd(const TestClamd&) = delete;
    TestClamd& operator=(const TestClamd&) = delete;

    // Starts and waits until it answers; returns "" or what went wrong.
    std::string start(const ClamdSetup& setup);
    // On the local socket, or on TCP when `tcp`, with `extra` settings and
    // the two alerts unless `alerts` is false.
    std::string start(bool tcp, const std::string& extra = "", bool alerts = true);
    void stop();

    const std::string& config() const { return config_; }
    const std::string& socket_path() const { return socket_; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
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
    bool local_ = true;
    pid_t pid_ = 0;
};

// A loopback port nothing listens on now; 0 when none could be had.
int free_port();

} // namespace kro_test
