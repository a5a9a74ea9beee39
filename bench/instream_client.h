#pragma once
// The bench's own clamd client on loopback TCP, for what SCAN did before
// it kept one session per call: each file's bytes streamed (INSTREAM) on a
// connection of its own, one file after another. The same client in one
// session (IDSESSION, the files one after another, END) tells how much of
// the difference is the connections alone.

#include <string>
#include <vector>

namespace bench {

struct StreamTally {
    size_t clean = 0;    // answered "stream: OK"
    size_t answered = 0; // answered at all
};

// Every file on a fresh connection to 127.0.0.1:`port`.
StreamTally instream_per_connection(int port, const std::vector<std::string>& files);
// Every file in one session on one connection.
StreamTally instream_one_session(int port, const std::vector<std::string>& files);

} // namespace bench
