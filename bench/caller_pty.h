#pragma once
// The caller's end of the line: a pty whose slave the program inherits as
// its caller link (KROSCAN_COM2=fd:3), raw so that bytes pass as they are,
// and a thread that reads the master side and counts what arrives.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace bench {

class CallerPty {
  public:
    CallerPty();
    ~CallerPty();
    CallerPty(const CallerPty&) = delete;
    CallerPty& operator=(const CallerPty&) = delete;

    bool ok() const { return slave_ >= 0; }
    int slave_fd() const { return slave_; }
    // After the program has ended: closes our copy of the slave and waits
    // until everything sent has been read.
    void finish();

    uint64_t bytes() const { return bytes_; }
    int64_t first_byte_ns() const { return first_ns_; }
    int64_t last_byte_ns() const { return last_ns_; }

  private:
    void read_loop();

    int master_ = -1;
    int slave_ = -1;
    std::thread reader_;
    std::atomic<uint64_t> bytes_{0};
    std::atomic<int64_t> first_ns_{0};
    std::atomic<int64_t> last_ns_{0};
};

} // namespace bench
