/*
 * Opens a raw pty and drains its master side on a thread that counts the bytes and stamps the
 * first and last arrival. The thread's read fails once no process holds the slave, so finish
 * closes this side's copy before it joins; joining first would wait for ever.
 */
#include "bench/caller_pty.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "bench/spawn.h"

namespace bench {

CallerPty::CallerPty() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        // With no pty no reader is started, and the -1 in both descriptors leaves finish and the
        // destructor nothing to do.
        master_ = slave_ = -1;
        return;
    }
    termios mode{};
    if (tcgetattr(slave_, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(slave_, TCSANOW, &mode);
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC); // the launch hands it on as fd 3 alone
    reader_ = std::thread([this] { read_loop(); });
}

CallerPty::~CallerPty() {
    finish();
    if (master_ >= 0) {
        close(master_);
    }
}

void CallerPty::finish() {
    if (slave_ >= 0) {
        close(slave_);
        slave_ = -1;
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

void CallerPty::read_loop() {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0) {
            int64_t now = now_ns();
            if (bytes_ == 0) {
                first_ns_ = now;
            }
            last_ns_ = now;
            bytes_ += static_cast<uint64_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return; // EIO: every slave descriptor is closed
    }
}

} // namespace bench
