/*
 * Sends files to a daemon on the loopback address and counts its replies, over a fresh connection
 * per file or over one connection for the whole list. Both ways build the same request for a file
 * and wait for its reply before the next file goes out. A file without a reply is missing from the
 * counts: the per-connection run moves on to the next file, while the session run stops there.
 */
#include "bench/instream_client.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr size_t chunk_size = 8192;

int connect_loopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// send may take part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL makes a
// closed peer a false result instead of a SIGPIPE that would end the bench.
bool send_all(int fd, const void* data, size_t length) {
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t sent = send(fd, at, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        at += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

void put_length(std::string& out, uint32_t length) {
    const uint32_t wire = htonl(length);
    out.append(reinterpret_cast<const char*>(&wire), sizeof wire);
}

// The INSTREAM command and the file's bytes in chunks, each after its
// length in network order, then the zero length that ends the stream:
// gathered and sent at once, so that no small write waits on the
// daemon's delayed acknowledgement.
bool send_stream(int fd, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    // The explicit size keeps the literal's NUL, which ends the command: 10 bytes go out, not 9.
    std::string request("zINSTREAM", sizeof "zINSTREAM");
    char buffer[chunk_size];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // A file of 20,000 bytes goes as chunks of 8192, 8192 and 3616.
        put_length(request, static_cast<uint32_t>(got));
        request.append(buffer, got);
    }
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    put_length(request, 0);
    return read && send_all(fd, request.data(), request.size());
}

// One reply, up to the NUL that ends it.
bool read_reply(int fd, std::string& reply) {
    reply.clear();
    char c = 0;
    for (;;) {
        // Reading single bytes leaves whatever follows the NUL in the socket for the next call.
        ssize_t got = recv(fd, &c, 1, 0);
        if (got <= 0) {
            return !reply.empty();
        }
        if (c == '\0') {
            return true;
        }
        reply += c;
    }
}

void tally(const std::string& reply, StreamTally& out) {
    ++out.answered;
    const std::string ok = "stream: OK";
    // Comparing the end accepts a reply with a session's request number in front, such as "2:
    // stream: OK".
    if (reply.size() >= ok.size() && reply.compare(reply.size() - ok.size(), ok.size(), ok) == 0) {
        ++out.clean;
    }
}

} // namespace

StreamTally instream_per_connection(int port, const std::vector<std::string>& files) {
    StreamTally out;
    for (const std::string& path : files) {
        int fd = connect_loopback(port);
        if (fd < 0) {
            continue;
        }
        std::string reply;
        if (send_stream(fd, path) && read_reply(fd, reply)) {
            tally(reply, out);
        }
        close(fd);
    }
    return out;
}

StreamTally instream_one_session(int port, const std::vector<std::string>& files) {
    StreamTally out;
    int fd = connect_loopback(port);
    if (fd < 0) {
        return out;
    }
    if (send_all(fd, "zIDSESSION", sizeof "zIDSESSION")) {
        for (const std::string& path : files) {
            std::string reply;
            if (!send_stream(fd, path) || !read_reply(fd, reply)) {
                break;
            }
            tally(reply, out);
        }
        send_all(fd, "zEND", sizeof "zEND");
    }
    close(fd);
    return out;
}

} // namespace bench
