/*
 * Settles one start time among the adapters of an upload, kept as a line of decimal milliseconds
 * in a file of the run's state directory. upload_start_ms reads that file first, writes the
 * caller's own time when there is none, and reads again when another process wrote one in between.
 * A failure on the way comes out as -1, not as a guessed time. The length of the limit is read
 * apart from this, from the environment.
 */
#include "tools/common/upload_clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "protocol/board_settings.h"
#include "protocol/environment.h"
#include "protocol/work_state_names.h"

namespace tools {

namespace {

constexpr const char* clock_name = protocol::upload_clock_name;
constexpr size_t clock_text_max = 32; // a number of milliseconds and a line end

// From read_clock, missing means that no clock file exists; from start_clock, that another
// adapter's now does and is to be read.
enum class Clock { found, missing, unusable };

// Reads the clock kept in the state directory `state_fd`.
Clock read_clock(int state_fd, long long& start_ms) {
    // O_NONBLOCK keeps the open from waiting on a FIFO of this name, which the S_ISREG test then
    // refuses.
    const int fd = openat(state_fd, clock_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? Clock::missing : Clock::unusable;
    }
    struct stat info {};
    std::string text;
    const bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      posix::read_all(fd, text, clock_text_max) == 0;
    close(fd);
    // The line end shows the number is whole: "12345" without it could be the front of a longer
    // one. The first character must be a digit because strtoll would also take leading blanks or a
    // sign.
    if (!read || text.empty() || text.back() != '\n' || text[0] < '0' || text[0] > '9') {
        return Clock::unusable;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\n') {
        return Clock::unusable;
    }
    start_ms = value;
    return Clock::found;
}

// Starts the clock at `now_ms`, unless another adapter of the upload did
// so first: the clock appears whole under its name or not at all.
Clock start_clock(int state_fd, long long now_ms) {
    const std::string temporary = std::string(clock_name) + "." + std::to_string(getpid());
    unlinkat(state_fd, temporary.c_str(), 0); // a killed adapter's of the same number
    const int fd = openat(state_fd, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Clock::unusable;
    }
    const bool written = posix::write_all(fd, std::to_string(now_ms) + "\n") == 0;
    const bool closed = close(fd) == 0;
    Clock result = Clock::unusable;
    if (written && closed) {
        // Unlike a rename, a link fails when the name exists, so the first start stays and a later
        // one cannot overwrite it.
        if (linkat(state_fd, temporary.c_str(), state_fd, clock_name, 0) == 0) {
            result = Clock::found;
        } else if (errno == EEXIST) {
            result = Clock::missing; // another's came first: read that
        }
    }
    // After a successful link the clock keeps its own name; only the temporary one goes.
    unlinkat(state_fd, temporary.c_str(), 0);
    return result;
}

} // namespace

unsigned upload_timeout_s() {
    const protocol::Setting& setting = protocol::upload_timeout_setting;
    const char* text = std::getenv(setting.name);
    if (text == nullptr || *text == '\0') {
        return default_upload_timeout_s;
    }
    unsigned long long value = 0;
    if (!protocol::read_whole_number(text, setting, value)) {
        std::fprintf(stderr, "%s=%s is no number of seconds from 1 to %u; %u it is\n", setting.name,
                     text, largest_upload_timeout_s, default_upload_timeout_s);
        return default_upload_timeout_s;
    }
    return static_cast<unsigned>(value);
}

long long boot_clock_ms() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // 12 s and 345678901 ns give 12345.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

long long upload_start_ms(int run_dir_fd, long long now_ms) {
    if (run_dir_fd < 0) {
        return now_ms;
    }
    // An existing name passes here; the open below refuses it unless it is a real directory.
    if (mkdirat(run_dir_fd, protocol::work_state_name, 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    const int state_fd = openat(run_dir_fd, protocol::work_state_name,
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (state_fd < 0) {
        return -1;
    }
    long long start_ms = -1;
    Clock clock = read_clock(state_fd, start_ms);
    if (clock == Clock::missing) {
        clock = start_clock(state_fd, now_ms);
        if (clock == Clock::found) {
            start_ms = now_ms;
        } else if (clock == Clock::missing) {
            // Read once more only: a clock that is gone again ends as -1.
            clock = read_clock(state_fd, start_ms);
        }
    }
    close(state_fd);
    // A start after now is no time this machine has seen since it booted.
    if (clock != Clock::found || start_ms < 0 || start_ms > now_ms) {
        return -1;
    }
    return start_ms;
}

} // namespace tools
