// What the event reads from the tester line: the node, the user number,
// the caller's socket, the text directory and the upload, its words joined
// back and its name held against the one the board wrote for the node.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "status_event/status_call.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using kro_test::TempDir;
using kro_test::write_file;

// The board: a node directory with the name it wrote, a text directory, an
// upload directory; "SOCKET" in a word stands for a socket's number, "DIR"
// for the board's directory.
struct CallCase {
    const char* label;
    std::vector<std::string> words; // after the program's name
    const char* board_name;         // in sbbsfile.nam; nullptr: no SBBSNODE
    int result;
    const char* upload; // relative to DIR
    bool caller;        // a socket was found
    const char* problem;
};

std::ostream& operator<<(std::ostream& out, const CallCase& c) {
    return out << c.label;
}

class StatusCallReading : public ::testing::TestWithParam<CallCase> {};

TEST_P(StatusCallReading, TakesTheUploadAsTheBoardNamedIt) {
    const CallCase& c = GetParam();
    TempDir dir("kro-call");
    kro_test::make_directory(dir / "node1");
    kro_test::make_directory(dir / "text");
    int pair[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    if (c.board_name != nullptr) {
        write_file(dir / "node1/sbbsfile.nam", c.board_name);
        setenv("SBBSNODE", (dir / "node1/").c_str(), 1);
    } else {
        unsetenv("SBBSNODE");
    }
    std::vector<std::string> words = {"kro-status-event"};
    for (std::string word : c.words) {
        for (size_t at; (at = word.find("DIR")) != std::string::npos;) {
            word.replace(at, 3, dir.path());
        }
        if (word == "SOCKET") {
            word = std::to_string(pair[0]);
        }
        words.push_back(word);
    }
    std::vector<char*> argv = kro_test::c_strings(words);
    StatusCall call;
    std::string problem;

    const int result = read_status_call(static_cast<int>(words.size()), argv.data(), call, problem);

    EXPECT_EQ(result, c.result) << problem;
    if (*c.problem != '\0') {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    if (c.result >= 0) {
        EXPECT_EQ(call.upload, dir.path() + "/" + c.upload);
        EXPECT_EQ(call.node_text, "001");
    }
    if (c.result == 0) {
        EXPECT_EQ(call.text_dir, dir / "text");
        EXPECT_EQ(call.caller_fd >= 0, c.caller);
    }
    close(pair[0]);
    close(pair[1]);
    unsetenv("SBBSNODE");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StatusCallReading,
    ::testing::Values(
        CallCase{"judge",
                 {"1", "7", "SOCKET", "DIR/text/", "DIR/GAME.ZIP"},
                 "GAME.ZIP",
                 0,
                 "GAME.ZIP",
                 true,
                 ""},
        CallCase{"confirm",
                 {"--confirm", "1", "DIR/text/", "DIR/GAME.ZIP"},
                 "GAME.ZIP",
                 0,
                 "GAME.ZIP",
                 false,
                 ""},
        // The board split the path at its blanks; joined back, each one.
        CallCase{"a name with blanks",
                 {"1", "7", "SOCKET", "DIR/text/", "DIR/A", "B", "", "C.ZIP"},
                 "A B  C.ZIP",
                 0,
                 "A B  C.ZIP",
                 true,
                 ""},
        // Not the caller's line: the board's own output, say.
        CallCase{"no socket",
                 {"1", "7", "2", "DIR/text/", "DIR/GAME.ZIP"},
                 "GAME.ZIP",
                 0,
                 "GAME.ZIP",
                 false,
                 ""},
        CallCase{"a line cut short",
                 {"1", "7", "SOCKET", "DIR/text/", "DIR/LONG"},
                 "LONG NAME.ZIP",
                 -1,
                 "",
                 false,
                 "a line cut"},
        CallCase{"no node directory",
                 {"1", "7", "SOCKET", "DIR/text/", "DIR/GAME.ZIP"},
                 nullptr,
                 -1,
                 "",
                 false,
                 "SBBSNODE"},
        CallCase{"no node",
                 {"x", "7", "SOCKET", "DIR/text/", "DIR/GAME.ZIP"},
                 "GAME.ZIP",
                 -1,
                 "",
                 false,
                 "no node number"},
        CallCase{"no upload",
                 {"1", "7", "SOCKET", "DIR/text/", "GAME.ZIP"},
                 "GAME.ZIP",
                 -1,
                 "",
                 false,
                 "no upload"},
        CallCase{"too few words", {"1", "7", "SOCKET"}, "GAME.ZIP", -1, "", false, "usage"},
        // The upload is known: it is kept, whatever else is wrong.
        CallCase{"no text directory",
                 {"1", "7", "SOCKET", "DIR/none/", "DIR/GAME.ZIP"},
                 "GAME.ZIP",
                 1,
                 "GAME.ZIP",
                 false,
                 "text directory"},
        CallCase{"no user number",
                 {"1", "seven", "SOCKET", "DIR/text/", "DIR/GAME.ZIP"},
                 "GAME.ZIP",
                 1,
                 "GAME.ZIP",
                 false,
                 "no user number"}));

} // namespace
