#pragma once
// A clamd over TCP, which may run on another machine and so cannot read the
// board's disk: the file's bytes are streamed to it (INSTREAM). Every wait
// has a limit: connecting and the first answer a short fixed one, each
// scan's reply what is left of the adapter's time limit.

#include <cstdint>
#include <string>

#include "tools/scan/clam_setup.h"

namespace tools {

// How long a daemon may take to accept a connection and to answer PING
// before SCAN goes the clamscan way instead.
constexpr int clamd_answer_limit_ms = 5000;

// True when the daemon accepts a connection and answers PING with PONG.
bool clamd_tcp_answers(const ClamdTcp& tcp);

// Streams `size` bytes of the open file `file_fd` (from its start) to the
// daemon and puts its reply in `reply` ("stream: OK", "stream: NAME FOUND",
// "... ERROR"). Returns 0 when a reply came, -1 when the daemon could not
// be reached, the file could not be read or no reply came in time.
int clamd_tcp_scan(const ClamdTcp& tcp, int file_fd, uint64_t size, std::string& reply);

// What clamd's reply says after "stream: " ("OK", "NAME FOUND", ...).
std::string clamd_stream_reply(const std::string& reply);

} // namespace tools
