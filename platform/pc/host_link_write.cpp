#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/pc/host_link_internal.h"
#include "protocol/board_settings.h"

namespace pc {

namespace {

// While a write waits, the timer rings this often so that a ring that came
// just before the write began cannot leave it blocked for good.
constexpr long stall_tick_ms = 100;

void on_alarm(int) {
    // Only there to interrupt a blocked write.
}

void install_alarm_handler() {
    static bool installed = false;
    if (installed) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the write must come back
    sigaction(SIGALRM, &action, nullptr);
    installed = true;
}

void arm_timer(long first_ms) {
    itimerval value{};
    value.it_value.tv_sec = first_ms / 1000;
    value.it_value.tv_usec = (first_ms % 1000) * 1000;
    value.it_interval.tv_sec = stall_tick_ms / 1000;
    value.it_interval.tv_usec = (stall_tick_ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &value, nullptr);
}

void disarm_timer() {
    itimerval value{};
    setitimer(ITIMER_REAL, &value, nullptr);
}

long long now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

int line_stall_ms() {
    return static_cast<int>(protocol::whole_number_setting(protocol::line_stall_setting)) * 1000;
}

int write_within_stall(int fd, const uint8_t* data, size_t count) {
    const int stall_ms = line_stall_ms();
    install_alarm_handler();
    size_t done = 0;
    long long deadline = now_ms() + stall_ms;
    while (done < count) {
        long long left = deadline - now_ms();
        if (left <= 0) {
            return -1; // the caller took nothing for the whole limit
        }
        arm_timer(left < stall_tick_ms ? static_cast<long>(left) : stall_tick_ms);
        ssize_t put = write(fd, data + done, count - done);
        int saved = errno;
        disarm_timer();
        if (put > 0) {
            done += static_cast<size_t>(put);
            deadline = now_ms() + stall_ms;
            continue;
        }
        if (put < 0 && saved == EINTR) {
            continue;
        }
        if (put < 0 && (saved == EAGAIN || saved == EWOULDBLOCK)) {
            // Someone else made the description non-blocking: wait for
            // room rather than lose the byte.
            pollfd pfd{};
            pfd.fd = fd;
            pfd.events = POLLOUT;
            poll(&pfd, 1, static_cast<int>(left < stall_tick_ms ? left : stall_tick_ms));
            continue;
        }
        // EPIPE, EIO, ECONNRESET...: the far end is gone.
        return -1;
    }
    return static_cast<int>(count);
}

int send_held(HeldOutput& held, int fd) {
    if (held.count == 0) {
        return 0;
    }
    int sent = write_within_stall(fd, held.bytes, held.count);
    held.count = 0;
    ++held.sends;
    return sent < 0 ? -1 : 0;
}

int hold_output(HeldOutput& held, int fd, const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        held.bytes[held.count++] = data[i];
        if (data[i] == '\n' || held.count == sizeof held.bytes) {
            if (send_held(held, fd) != 0) {
                return -1;
            }
        }
    }
    return static_cast<int>(count);
}

} // namespace pc
