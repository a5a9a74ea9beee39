#include "tools/scan/clamd_client.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tools/common/tool_runner.h"

namespace tools {

namespace {

constexpr size_t chunk_bytes = 64 * 1024;
constexpr size_t reply_limit = 4096;

int64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The deadline of a wait: at most `limit_ms` from now, and never past the
// adapter's own time limit.
int64_t deadline_in(int64_t limit_ms) {
    int64_t left_ms = static_cast<int64_t>(seconds_left()) * 1000;
    return now_ms() + (limit_ms < left_ms ? limit_ms : left_ms);
}

int64_t adapter_deadline() {
    return now_ms() + static_cast<int64_t>(seconds_left()) * 1000;
}

// Waits for `events` on `fd` until `deadline`; true when they came.
bool wait_for(int fd, short events, int64_t deadline) {
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0) {
            return false;
        }
        pollfd entry{.fd = fd, .events = events, .revents = 0};
        int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

int connect_one(const addrinfo* address, int64_t deadline) {
    int fd = socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
        return fd;
    }
    if (errno == EINPROGRESS && wait_for(fd, POLLOUT, deadline)) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            return fd;
        }
    }
    close(fd);
    return -1;
}

// A connection to the first address of the configuration that takes one.
int connect_daemon(const ClamdTcp& tcp) {
    if (tcp.port.empty()) {
        return -1;
    }
    int64_t deadline = deadline_in(clamd_answer_limit_ms);
    for (const std::string& host : tcp.hosts) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), tcp.port.c_str(), &hints, &found) != 0) {
            continue;
        }
        for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
            int fd = connect_one(address, deadline);
            if (fd >= 0) {
                freeaddrinfo(found);
                return fd;
            }
        }
        freeaddrinfo(found);
    }
    return -1;
}

bool send_all(int fd, const char* data, size_t length, int64_t deadline) {
    while (length > 0) {
        ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            length -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            wait_for(fd, POLLOUT, deadline)) {
            continue;
        }
        return false;
    }
    return true;
}

// clamd's answer to a "z" command: text up to its NUL, or to the end of the
// connection.
bool read_reply(int fd, int64_t deadline, std::string& reply) {
    reply.clear();
    char buffer[512];
    while (reply.size() < reply_limit) {
        if (!wait_for(fd, POLLIN, deadline)) {
            return false;
        }
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return got == 0 && !reply.empty();
        }
        const char* end = static_cast<const char*>(memchr(buffer, '\0', static_cast<size_t>(got)));
        reply.append(buffer,
                     end != nullptr ? static_cast<size_t>(end - buffer) : static_cast<size_t>(got));
        if (end != nullptr) {
            return true;
        }
    }
    return false;
}

bool read_chunk(int fd, char* buffer, size_t want, size_t& got) {
    for (;;) {
        ssize_t count = read(fd, buffer, want);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        got = static_cast<size_t>(count);
        return true;
    }
}

void put_length(char* at, uint32_t length) {
    at[0] = static_cast<char>(length >> 24);
    at[1] = static_cast<char>(length >> 16);
    at[2] = static_cast<char>(length >> 8);
    at[3] = static_cast<char>(length);
}

// Streams one file as an INSTREAM request: its bytes in chunks, then the
// end mark (a chunk of length 0). False when the daemon stopped taking
// them; `file_ok` false when the file could not be read or did not hold
// the bytes it was measured with.
bool stream_file(int fd, const StreamedFile& file, std::string& chunk, int64_t deadline,
                 bool& file_ok) {
    static constexpr char command[] = "zINSTREAM";
    file_ok = lseek(file.fd, 0, SEEK_SET) == 0;
    bool sent = file_ok && send_all(fd, command, sizeof command, deadline);
    uint64_t streamed = 0;
    while (sent) {
        size_t got = 0;
        if (!read_chunk(file.fd, chunk.data() + 4, chunk_bytes, got)) {
            file_ok = false;
            return false;
        }
        put_length(chunk.data(), static_cast<uint32_t>(got));
        sent = send_all(fd, chunk.data(), 4 + got, deadline);
        streamed += got;
        if (got == 0) {
            break;
        }
    }
    if (sent && streamed != file.size) {
        file_ok = false;
    }
    return sent;
}

// What a session reply says of request `number` ("N: stream: OK"), or ""
// when it answers another.
std::string answer_to(const std::string& reply, size_t number) {
    const std::string prefix = std::to_string(number) + ": ";
    return reply.compare(0, prefix.size(), prefix) == 0 ? reply.substr(prefix.size()) : "";
}

// PING on a connection, which it closes: true for PONG in time.
bool answers_ping(int fd) {
    static constexpr char ping[] = "zPING";
    std::string reply;
    int64_t deadline = deadline_in(clamd_answer_limit_ms);
    bool answered = send_all(fd, ping, sizeof ping, deadline) && read_reply(fd, deadline, reply);
    close(fd);
    return answered && reply == "PONG";
}

} // namespace

bool clamd_tcp_answers(const ClamdTcp& tcp) {
    int fd = connect_daemon(tcp);
    return fd >= 0 && answers_ping(fd);
}

bool clamd_socket_answers(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    return answers_ping(fd);
}

int clamd_tcp_session(const ClamdTcp& tcp, const std::vector<StreamedFile>& files,
                      std::vector<std::string>& replies) {
    replies.clear();
    int fd = connect_daemon(tcp);
    if (fd < 0) {
        return -1;
    }
    static constexpr char begin[] = "zIDSESSION";
    static constexpr char end[] = "zEND";
    if (!send_all(fd, begin, sizeof begin, deadline_in(clamd_answer_limit_ms))) {
        close(fd);
        return -1;
    }
    std::string chunk(4 + chunk_bytes, '\0');
    for (size_t i = 0; i < files.size(); ++i) {
        const int64_t deadline = adapter_deadline();
        bool file_ok = false;
        const bool sent = stream_file(fd, files[i], chunk, deadline, file_ok);
        if (!file_ok) {
            break; // whatever the daemon says would not be of this file
        }
        std::string reply;
        // A daemon that stops reading (its size limit) still says why.
        const bool replied = read_reply(fd, deadline, reply);
        const std::string said = replied ? answer_to(reply, i + 1) : "";
        // "OK" for a stream not sent whole is no verdict on the file.
        if (said.empty() || (!sent && clamd_stream_reply(said) == "OK")) {
            break;
        }
        replies.push_back(said);
        if (!sent) {
            break; // the daemon has ended the session
        }
    }
    (void)send_all(fd, end, sizeof end, deadline_in(clamd_answer_limit_ms));
    close(fd);
    return static_cast<int>(replies.size());
}

std::string clamd_stream_reply(const std::string& reply) {
    constexpr const char* prefix = "stream: ";
    size_t length = strlen(prefix);
    return reply.compare(0, length, prefix) == 0 ? reply.substr(length) : reply;
}

} // namespace tools
