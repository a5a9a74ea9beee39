#pragma once
// SCAN's own client of a clamd: all the files of one SCAN in one session on
// one connection. A clamd over TCP may run on another machine and so
// cannot read the board's disk: the files' bytes are streamed to it
// (INSTREAM). The upload's own clamd, on a unix socket, gets each file's
// open descriptor (FILDES). Every wait has a limit: connecting and the
// first answer a short fixed one, each file's reply what is left of the
// adapter's time limit.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scan/clam_setup.h"

namespace tools {

// How long a daemon may take to accept a connection and to answer PING
// before SCAN goes the clamscan way instead.
constexpr int clamd_answer_limit_ms = 5000;

// True when the daemon accepts a connection and answers PING with PONG.
bool clamd_tcp_answers(const ClamdTcp& tcp);

// The same for a daemon on the unix socket at `path`.
bool clamd_socket_answers(const std::string& path);

// One file of a session: its open descriptor (read from its start) and
// the size it was measured at.
struct StreamedFile {
    int fd = -1;
    uint64_t size = 0;
};

// How a file reaches the daemon: its bytes streamed (INSTREAM), for a
// daemon that may run on another machine, or its open descriptor passed
// over the unix socket (FILDES), for one that reads the file itself.
enum class Handover { stream, descriptor };

// A connection to the daemon: on TCP (the configuration's first address
// that takes one) or on the unix socket at `path`; -1 when none is had
// within clamd_answer_limit_ms.
int clamd_tcp_connect(const ClamdTcp& tcp);
int clamd_socket_connect(const std::string& path);

// Hands the files to the daemon in one session on the connection `fd`,
// which it closes (IDSESSION, one request per file, END), a few requests
// ahead of their replies so that the daemon's threads work side by side;
// each reply is matched to its request by the number the daemon puts in
// front of it. `replies[i]` gets what the daemon said of file i ("stream:
// OK", "fd[7]: NAME FOUND", "... ERROR"), or stays empty when it was not
// answered: a daemon that drops the session (as clamd does after a stream
// past its size limit), a reply that does not come in time or names no
// request of ours, leaves the rest unanswered; an "OK" for a stream not
// sent whole, or for a file that did not hold the bytes it was measured
// with, is no answer. Returns the number of files answered.
size_t clamd_session(int fd, Handover how, const std::vector<StreamedFile>& files,
                     std::vector<std::string>& replies);

// What clamd's reply says of a file after its name ("stream: ",
// "fd[7]: "): "OK", "NAME FOUND", "... ERROR".
std::string clamd_reply_text(const std::string& reply);

} // namespace tools
