#include "tools/scan/clamd_client.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tools/common/tool_runner.h"

namespace tools {

namespace {

constexpr size_t chunk_bytes = 64 * 1024;
constexpr size_t reply_limit = 4096;
// Requests out before their replies: enough for the daemon's threads to
// work side by side, few enough that the replies never fill a socket's
// buffer while a stream is still being sent.
constexpr size_t requests_ahead = 16;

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

// Connects the non-blocking socket `fd` to `address` by `deadline`;
// closes it and returns -1 when it does not connect.
int finish_connect(int fd, const sockaddr* address, socklen_t length, int64_t deadline) {
    bool connected = connect(fd, address, length) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EAGAIN) &&
        wait_for(fd, POLLOUT, deadline)) {
        int error = 0;
        socklen_t size = sizeof error;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (!connected) {
        close(fd);
        return -1;
    }
    return fd;
}

int connect_one(const addrinfo* address, int64_t deadline) {
    int fd = socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || finish_connect(fd, address->ai_addr, address->ai_addrlen, deadline) < 0) {
        return -1;
    }
    // A small request must not wait for the acknowledgement of the one
    // before it.
    int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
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

// clamd's answers to "z" commands, one after another: text up to its NUL
// (or to the end of the connection), what came behind it kept for the next.
class ReplyReader {
  public:
    explicit ReplyReader(int fd) : fd_(fd) {}

    bool next(int64_t deadline, std::string& reply) {
        for (;;) {
            const size_t end = pending_.find('\0');
            if (end != std::string::npos) {
                reply = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            if (closed_ || pending_.size() > reply_limit) {
                // The end of the connection ends a last reply without its NUL.
                reply = pending_;
                pending_.clear();
                return closed_ && !reply.empty();
            }
            if (!wait_for(fd_, POLLIN, deadline)) {
                return false;
            }
            char buffer[512];
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                closed_ = true;
                continue;
            }
            pending_.append(buffer, static_cast<size_t>(got));
        }
    }

  private:
    int fd_;
    std::string pending_;
    bool closed_ = false;
};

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

// What one request did.
struct Sent {
    bool sent = false;    // the daemon took all of it
    bool file_ok = false; // the file was read, and held the bytes it was measured with
};

// Streams one file as an INSTREAM request: the command, its bytes in
// chunks, the end mark (a chunk of length 0), in as few sends as they fit
// in (a small file is one segment).
Sent stream_file(int fd, const StreamedFile& file, std::string& chunk, int64_t deadline) {
    static constexpr char command[] = "zINSTREAM";
    Sent result;
    if (lseek(file.fd, 0, SEEK_SET) != 0) {
        return result;
    }
    std::string out(command, sizeof command);
    uint64_t streamed = 0;
    for (;;) {
        size_t got = 0;
        if (!read_chunk(file.fd, chunk.data(), chunk_bytes, got)) {
            return result;
        }
        char length[4];
        put_length(length, static_cast<uint32_t>(got));
        out.append(length, sizeof length);
        out.append(chunk.data(), got);
        streamed += got;
        if (got == 0 || out.size() >= chunk_bytes) {
            if (!send_all(fd, out.data(), out.size(), deadline)) {
                result.file_ok = true;
                return result;
            }
            out.clear();
        }
        if (got == 0) {
            break;
        }
    }
    result.sent = true;
    result.file_ok = streamed == file.size;
    return result;
}

// Passes one file's descriptor as a FILDES request: the command, then one
// byte that carries the descriptor.
Sent pass_file(int fd, const StreamedFile& file, int64_t deadline) {
    static constexpr char command[] = "zFILDES";
    Sent result;
    result.file_ok = true;
    if (!send_all(fd, command, sizeof command, deadline)) {
        return result;
    }
    char byte = '\0';
    iovec data{.iov_base = &byte, .iov_len = 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(rights), &file.fd, sizeof(int));
    for (;;) {
        const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent == 1) {
            result.sent = true;
            return result;
        }
        if (sent < 0 && (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                                            wait_for(fd, POLLOUT, deadline)))) {
            continue;
        }
        return result;
    }
}

// The request number a session reply begins with ("N: "), 0 when none,
// and the rest of the reply in `rest`.
size_t request_of(const std::string& reply, std::string& rest) {
    size_t number = 0;
    size_t at = 0;
    while (at < reply.size() && at < 12 && reply[at] >= '0' && reply[at] <= '9') {
        number = number * 10 + static_cast<size_t>(reply[at] - '0');
        ++at;
    }
    if (at == 0 || reply.compare(at, 2, ": ") != 0) {
        return 0;
    }
    rest = reply.substr(at + 2);
    return number;
}

// PING on a connection, which it closes: true for PONG in time.
bool answers_ping(int fd) {
    static constexpr char ping[] = "zPING";
    std::string reply;
    int64_t deadline = deadline_in(clamd_answer_limit_ms);
    ReplyReader reader(fd);
    bool answered = send_all(fd, ping, sizeof ping, deadline) && reader.next(deadline, reply);
    close(fd);
    return answered && reply == "PONG";
}

} // namespace

int clamd_tcp_connect(const ClamdTcp& tcp) {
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

int clamd_socket_connect(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    return finish_connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address,
                          deadline_in(clamd_answer_limit_ms));
}

bool clamd_tcp_answers(const ClamdTcp& tcp) {
    int fd = clamd_tcp_connect(tcp);
    return fd >= 0 && answers_ping(fd);
}

bool clamd_socket_answers(const std::string& path) {
    int fd = clamd_socket_connect(path);
    return fd >= 0 && answers_ping(fd);
}

size_t clamd_session(int fd, Handover how, const std::vector<StreamedFile>& files,
                     std::vector<std::string>& replies) {
    replies.assign(files.size(), "");
    static constexpr char begin[] = "zIDSESSION";
    static constexpr char end[] = "zEND";
    if (!send_all(fd, begin, sizeof begin, deadline_in(clamd_answer_limit_ms))) {
        close(fd);
        return 0;
    }
    ReplyReader reader(fd);
    std::string chunk(chunk_bytes, '\0');
    std::vector<Sent> sent;
    size_t answered = 0;
    size_t outstanding = 0;
    bool sending = true;
    for (;;) {
        const int64_t deadline = adapter_deadline();
        while (sending && sent.size() < files.size() && outstanding < requests_ahead) {
            const StreamedFile& file = files[sent.size()];
            const Sent one = how == Handover::stream ? stream_file(fd, file, chunk, deadline)
                                                     : pass_file(fd, file, deadline);
            if (!one.file_ok && !one.sent) {
                // Cut off in the middle of a request: the daemon waits for
                // the rest of it, and the session is of no more use.
                sending = false;
                break;
            }
            sent.push_back(one);
            ++outstanding;
            // A daemon that stopped taking a request ends the session; it
            // still says why.
            sending = one.sent;
        }
        if (outstanding == 0) {
            break;
        }
        std::string reply;
        std::string rest;
        const size_t number = reader.next(deadline, reply) ? request_of(reply, rest) : 0;
        if (number == 0 || number > sent.size() || !replies[number - 1].empty()) {
            break; // no reply in time, or not one to a request of ours
        }
        --outstanding;
        const Sent& request = sent[number - 1];
        const bool ok_reply = clamd_reply_text(rest) == "OK";
        if (request.file_ok && (request.sent || !ok_reply)) {
            replies[number - 1] = rest;
            ++answered;
        }
    }
    (void)send_all(fd, end, sizeof end, deadline_in(clamd_answer_limit_ms));
    close(fd);
    return answered;
}

std::string clamd_reply_text(const std::string& reply) {
    constexpr const char* stream = "stream: ";
    if (reply.compare(0, strlen(stream), stream) == 0) {
        return reply.substr(strlen(stream));
    }
    // "fd[N]: " for a descriptor passed.
    if (reply.compare(0, 3, "fd[") == 0) {
        const size_t close = reply.find("]: ");
        if (close != std::string::npos) {
            return reply.substr(close + 3);
        }
    }
    return reply;
}

} // namespace tools
