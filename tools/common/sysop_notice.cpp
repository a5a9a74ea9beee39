/*
 * Copies what is printed to stderr into the system log and a notes file, line by line. tee_stderr
 * replaces the stderr stream with one whose writes go to tee_write, which passes the bytes to the
 * real descriptor and collects them in tee_pending; each finished line goes through emit_line to
 * syslog_line and append_note. Delivery is best effort: a log or notes file that cannot be opened
 * is passed over in silence.
 */
#include "tools/common/sysop_notice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "protocol/board_settings.h"
#include "protocol/environment.h"

namespace tools {

namespace {

constexpr int user_warning = 8 * 1 + 4; // facility user, priority warning

std::string tee_tool;
// The bytes since the last LF: a line may arrive in several writes, and is sent on only when its
// end comes or the program exits.
std::string tee_pending;

void append_note(const std::string& line) {
    const char* path = std::getenv(protocol::tool_notes_variable);
    if (path == nullptr || *path == '\0') {
        return;
    }
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    const std::string text = line + "\n";
    // One write with O_APPEND: lines of adapters running one after the
    // other never interleave.
    [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
}

void emit_line(const std::string& raw) {
    if (raw.empty()) {
        return;
    }
    std::string line = raw;
    const std::string prefix = tee_tool + ":";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        line = prefix + " " + line;
    }
    syslog_line(line.c_str());
    append_note(line);
}

ssize_t tee_write(void*, const char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        // Goes to the descriptor, not to `stderr`, which is now the stream that calls this
        // function.
        const ssize_t got = write(STDERR_FILENO, buffer + done, size - done);
        if (got <= 0) {
            break; // a closed stderr still reaches the log
        }
        done += static_cast<size_t>(got);
    }
    tee_pending.append(buffer, size);
    for (size_t end = tee_pending.find('\n'); end != std::string::npos;
         end = tee_pending.find('\n')) {
        emit_line(tee_pending.substr(0, end));
        tee_pending.erase(0, end + 1);
    }
    // Claims the full size even when the descriptor took less; a smaller count would put the
    // stream into its error state.
    return static_cast<ssize_t>(size);
}

void flush_pending() {
    std::fflush(stderr);
    // A last line without an LF would otherwise be lost. This runs through atexit, so not after
    // _exit or a fatal signal.
    emit_line(tee_pending);
    tee_pending.clear();
}

} // namespace

void syslog_line(const char* text) {
    const char* path = std::getenv(protocol::syslog_socket_setting.name);
    if (path == nullptr || *path == '\0') {
        path = protocol::default_syslog_socket;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) {
        return;
    }
    std::strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    // The classic local form: "<PRI>Mmm dd hh:mm:ss TAG[PID]: MSG".
    char stamp[32] = {};
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    char message[1024];
    const int length = std::snprintf(message, sizeof message, "<%d>%s kro-scan[%d]: %s",
                                     user_warning, stamp, static_cast<int>(getpid()), text);
    if (length > 0) {
        // snprintf returns the length the whole message would have had: for 1500 only the 1023
        // bytes that fit are sent.
        const size_t size = static_cast<size_t>(length) < sizeof message
                                ? static_cast<size_t>(length)
                                : sizeof message - 1;
        sendto(fd, message, size, MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    close(fd);
}

void tee_stderr(const char* tool) {
    tee_tool = tool;
    cookie_io_functions_t functions{};
    functions.write = tee_write;
    FILE* stream = fopencookie(nullptr, "w", functions);
    if (stream == nullptr) {
        return;
    }
    // Unbuffered, so text reaches tee_write as it is printed. A child that writes to descriptor 2
    // itself bypasses this stream.
    setvbuf(stream, nullptr, _IONBF, 0);
    stderr = stream;
    std::atexit(flush_pending);
}

} // namespace tools
