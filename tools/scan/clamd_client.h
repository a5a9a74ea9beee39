#pragma once
// A clamd over TCP, which may run on another machine and so cannot read the
// board's disk: the files' bytes are streamed to it (INSTREAM), all of one
// SCAN in one session on one connection. Every wait has a limit:
// connecting and the first answer a short fixed one, each file's reply
// what is left of the adapter's time limit.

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

// Streams the files to the daemon in one session on one connection
// (IDSESSION, one INSTREAM per file, END), each reply matched to its
// request by the number the daemon puts in front of it. `replies` gets
// what the daemon said of each file ("stream: OK", "stream: NAME FOUND",
// "... ERROR"), in order, for the files answered before the session ended:
// a daemon that drops the session (as clamd does after a stream past its
// size limit), a reply that does not come in time or names another
// request, a file that does not hold the bytes it was measured with, each
// leaves that file and the rest unanswered. Returns the number of files
// answered, or -1 when no session could be opened.
int clamd_tcp_session(const ClamdTcp& tcp, const std::vector<StreamedFile>& files,
                      std::vector<std::string>& replies);

// What clamd's reply says after "stream: " ("OK", "NAME FOUND", ...).
std::string clamd_stream_reply(const std::string& reply);

} // namespace tools
