// What a caller's line does with the bytes: runs written at line ends, a
// caller who stops reading taken as gone, telnet's commands kept apart.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pc/host_link.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart.h"

namespace {

// The result of each write is dropped here, so a lost line goes unnoticed; the stall tests call
// write themselves because they need that result.
void put_text(pc::HostLink* link, const std::string& text) {
    // As the UART hands them on: one byte at a time.
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        link->write(link->priv, &byte, 1);
    }
}

// Every write(2) of the link arrives as one message of its own.
std::vector<std::string> messages(int fd) {
    std::vector<std::string> out;
    char buffer[8192];
    for (;;) {
        // MSG_DONTWAIT ends the loop as soon as nothing is queued, so an empty vector means
        // nothing has arrived yet. Borders between writes survive only on a SOCK_SEQPACKET pair;
        // on SOCK_STREAM one piece may join several writes, so only the total size counts there.
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) {
            break;
        }
        out.emplace_back(buffer, static_cast<size_t>(n));
    }
    return out;
}

// ends[0] is the program's side and ends[1] the caller's. A value of -1 means there is nothing to
// close, so a test that closes an end early must put -1 back, or TearDown would close that number
// a second time.
class LinkEnds : public ::testing::Test {
  protected:
    // A failed ASSERT leaves only this helper, and the test body goes on with the ends still at
    // -1.
    void open_pair(int type) { ASSERT_EQ(socketpair(AF_UNIX, type, 0, ends), 0); }
    void TearDown() override {
        pc::boot(); // detaches a link the test attached
        // The link goes before the descriptors, so that it is never closed over a descriptor that
        // is already gone.
        if (link != nullptr) {
            link->close(link->priv);
        }
        for (int fd : ends) {
            if (fd >= 0) {
                close(fd);
            }
        }
        // The environment belongs to the whole process; without this a one second limit would
        // carry over into the next test.
        unsetenv("KROSCAN_LINE_STALL_S");
    }
    // Builds a setting such as "fd:5" from the kind and ends[0]. The link is kept in the member
    // before the caller checks it, so TearDown closes it even when a later assertion fails.
    pc::HostLink* open(const std::string& kind) {
        link = pc::open_host_link((kind + ":" + std::to_string(ends[0])).c_str());
        return link;
    }

    int ends[2] = {-1, -1};
    pc::HostLink* link = nullptr;
};

TEST_F(LinkEnds, BytesLeaveInRunsAtLineEnds) {
    open_pair(SOCK_SEQPACKET);
    ASSERT_NE(open("fd"), nullptr);
    // Only the first half ends in a line feed, so one message is due now and the rest stays held
    // until flush is called.
    put_text(link, "\x1b[1mProcessing GAME.ZIP\r\n\x1b[33mTesting Integrity.... ");
    std::vector<std::string> got = messages(ends[1]);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "\x1b[1mProcessing GAME.ZIP\r\n");
    EXPECT_EQ(link->flush(link->priv), 0);
    got = messages(ends[1]);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "\x1b[33mTesting Integrity.... ");
    EXPECT_EQ(link->flush(link->priv), 0); // nothing held: nothing written
    EXPECT_TRUE(messages(ends[1]).empty());
}

TEST_F(LinkEnds, AFullBufferGoesOutWithoutALineEnd) {
    open_pair(SOCK_STREAM);
    ASSERT_NE(open("fd"), nullptr);
    // With no line end in 10000 bytes, only a full buffer can send anything. The bounds below
    // leave its exact size open: runs of 4096 bytes, for example, would give 8192 arrived and 1808
    // still held.
    put_text(link, std::string(10000, 'x'));
    size_t arrived = 0;
    for (const std::string& m : messages(ends[1])) {
        arrived += m.size();
    }
    EXPECT_GE(arrived, 8000u);
    EXPECT_LT(arrived, 10000u);
}

// The child runner asks the BIOS for the cursor before every child: what
// the line holds leaves before the service runs, so the caller sees the
// status line while the tool works.
TEST_F(LinkEnds, HeldBytesLeaveBeforeAnyServiceCall) {
    open_pair(SOCK_SEQPACKET);
    pc::boot();
    // The setting has to be in place before attach_com_link and can go right after it. The machine
    // holds this link, so the member stays null and the boot in TearDown detaches it.
    setenv("KROSCAN_COM2", ("fd:" + std::to_string(ends[0])).c_str(), 1);
    ASSERT_EQ(pc::attach_com_link(2), 0);
    unsetenv("KROSCAN_COM2");
    put_text(pc::attached_link(2), "Testing Integrity.... ");
    EXPECT_TRUE(messages(ends[1]).empty());
    pc::Regs regs;
    // AH=03h of int 10h asks for the cursor on the page in BH.
    regs.ax = 0x0300;
    pc::int86(0x10, regs);
    std::vector<std::string> got = messages(ends[1]);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "Testing Integrity.... ");
}

// The end of the process sends what is held, however the run ends.
TEST_F(LinkEnds, HeldBytesLeaveAtExit) {
    open_pair(SOCK_STREAM);
    const int program_end = ends[0];
    // The statement runs in a child process that inherits the descriptor, so the link and its held
    // text exist only there, while the parent keeps both ends open for reading.
    EXPECT_EXIT(
        {
            pc::boot();
            setenv("KROSCAN_COM2", ("fd:" + std::to_string(program_end)).c_str(), 1);
            if (pc::attach_com_link(2) != 0) {
                // _Exit skips the exit handlers, and code 2 fails the check for 0, so a failed
                // attach can't pass as a good run.
                std::_Exit(2);
            }
            put_text(pc::attached_link(2), "Returning to the board");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    char buffer[64] = {};
    pollfd pfd{ends[1], POLLIN, 0};
    // The parent's own copy of ends[0] is still open, so a read with nothing sent would block
    // instead of reporting an end. The poll limits that wait to 5 seconds.
    ASSERT_EQ(poll(&pfd, 1, 5000), 1);
    ssize_t n = read(ends[1], buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "Returning to the board");
}

// A caller who stops reading fills the line; once it takes no byte for the
// limit, the line counts as hung up instead of holding the node for ever.
enum class StallLine { unix_socket, pty_descriptor, pty_device };

struct StallCase {
    const char* name;
    StallLine line;
};

class StalledCaller : public LinkEnds, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledCaller, CountsAsAHangUp) {
    // A write to a broken socket would otherwise raise SIGPIPE and kill the whole test program
    // instead of returning an error.
    signal(SIGPIPE, SIG_IGN);
    setenv("KROSCAN_LINE_STALL_S", "1", 1);
    int master = -1;
    const StallLine line_kind = GetParam().line;
    if (line_kind != StallLine::unix_socket) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        // The other side of the pty can be opened only after grantpt and unlockpt.
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        ends[0] = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(ends[0], 0);
        termios tio{};
        ASSERT_EQ(tcgetattr(ends[0], &tio), 0);
        // Raw mode switches off output processing, so the terminal layer passes the bytes on
        // without adding a carriage return to each line feed.
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(ends[0], TCSANOW, &tio), 0);
        ends[1] = master; // never read
    } else {
        open_pair(SOCK_STREAM);
    }
    // Here the link opens the terminal by its path, while ends[0] stays open beside it for
    // TearDown to close.
    if (line_kind == StallLine::pty_device) {
        link = pc::open_host_link(ptsname(master)); // as a serial device
        ASSERT_NE(link, nullptr);
    } else {
        ASSERT_NE(open("fd"), nullptr);
    }
    const std::string line = std::string(1000, 'x') + "\n";
    bool lost = false;
    // Far more than any socket or pty buffer holds.
    for (int i = 0; i < 20000 && !lost; ++i) {
        for (char c : line) {
            const auto byte = static_cast<uint8_t>(c);
            if (link->write(link->priv, &byte, 1) < 0) {
                lost = true;
                break;
            }
        }
    }
    EXPECT_TRUE(lost);
    EXPECT_FALSE(link->carrier(link->priv));
}

INSTANTIATE_TEST_SUITE_P(Lines, StalledCaller,
                         ::testing::Values(StallCase{"unix_socket", StallLine::unix_socket},
                                           StallCase{"pty", StallLine::pty_descriptor},
                                           StallCase{"pty_device", StallLine::pty_device}),
                         [](const testing::TestParamInfo<StallCase>& info) {
                             return std::string(info.param.name);
                         });

// A caller who reads slowly is still on line: only a line that takes no
// byte at all for the limit is lost.
TEST_F(LinkEnds, ASlowReaderIsNoHangUp) {
    setenv("KROSCAN_LINE_STALL_S", "1", 1);
    open_pair(SOCK_STREAM);
    // Small buffers make the link meet a full line; with the default sizes all 20010 bytes might
    // fit at once and the slow reader would never matter.
    int small = 4096;
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_NE(open("fd"), nullptr);
    const int reader_end = ends[1];
    // The reader needs a process of its own because the writes below may block. It inherits
    // ends[0] as well, so it sees no end of stream when the parent closes its copy, and has to be
    // killed.
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        char buffer[2048];
        for (;;) {
            // Each read takes at most 2048 bytes, so all 20010 bytes would need ten reads or about
            // 3 seconds. That is longer than the one second limit in total, but each single pause
            // stays well below it.
            usleep(300000); // a read every 0.3 s
            if (read(reader_end, buffer, sizeof buffer) <= 0) {
                _exit(0);
            }
        }
    }
    const std::string line = std::string(2000, 'y') + "\n";
    bool lost = false;
    for (int i = 0; i < 10 && !lost; ++i) {
        for (char c : line) {
            const auto byte = static_cast<uint8_t>(c);
            lost = lost || link->write(link->priv, &byte, 1) < 0;
        }
    }
    EXPECT_FALSE(lost);
    EXPECT_TRUE(link->carrier(link->priv));
    link->close(link->priv);
    // Cleared along with ends[0] below, so that TearDown closes neither of them again.
    link = nullptr;
    close(ends[0]);
    ends[0] = -1;
    kill(reader, SIGKILL);
    int status = 0;
    waitpid(reader, &status, 0);
}

TEST_F(LinkEnds, TelnetDoublesA255) {
    open_pair(SOCK_STREAM);
    ASSERT_NE(open("telnet"), nullptr);
    // The literal is split because a hex escape takes in every hex digit that follows, and "\xFFb"
    // would be read as one number. Four bytes go in and five come out.
    put_text(link, "a\xFF"
                   "b\n");
    char buffer[16] = {};
    ASSERT_EQ(read(ends[1], buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "a\xFF\xFF"
                                      "b\n");
}

// Collects keys until read returns a negative value. Zero only means nothing is there yet, so the
// loop sleeps and asks again, for at least one second over its 2000 rounds.
std::string read_all_keys(pc::HostLink* link) {
    std::string keys;
    for (int i = 0; i < 2000; ++i) {
        uint8_t buffer[64];
        int got = link->read(link->priv, buffer, sizeof buffer);
        if (got > 0) {
            keys.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(got));
        } else if (got < 0) {
            break;
        }
        usleep(500);
    }
    return keys;
}

struct TelnetInput {
    const char* name;
    std::string wire; // what the caller's client sends
    std::string keys; // what the program is given
};

// Makes a failing case print its name instead of the raw wire bytes.
void PrintTo(const TelnetInput& c, std::ostream* out) {
    *out << c.name;
}

class TelnetKeys : public LinkEnds, public ::testing::WithParamInterface<TelnetInput> {};

TEST_P(TelnetKeys, NegotiationIsNeverAKey) {
    open_pair(SOCK_STREAM);
    ASSERT_NE(open("telnet"), nullptr);
    const TelnetInput& c = GetParam();
    // Byte by byte, so that every sequence is also cut between two reads.
    for (char byte : c.wire) {
        ASSERT_EQ(write(ends[1], &byte, 1), 1);
        usleep(2000);
    }
    // Ends only the caller's sending side, which lets read_all_keys finish early while the link
    // can still write its answers.
    shutdown(ends[1], SHUT_WR);
    EXPECT_EQ(read_all_keys(link), c.keys);
}

// FF FB, FD, FC and FE each carry one option byte, while FF FA opens a block that runs to FF F0.
// Inside a block FF FF is data and doesn't end it. Wires holding a zero byte give their length,
// since a plain literal would stop at that byte.
INSTANTIATE_TEST_SUITE_P(
    Wire, TelnetKeys,
    ::testing::Values(TelnetInput{"plain", "yes\r\n", "yes\r\n"},
                      TelnetInput{"options",
                                  "\xFF\xFB\x01"
                                  "a\xFF\xFD\x03"
                                  "b\xFF\xFC\x22\xFF\xFE\x18",
                                  "ab"},
                      TelnetInput{"window_size",
                                  std::string("q\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0w", 11), "qw"},
                      TelnetInput{"terminal_type",
                                  std::string("\xFF\xFA\x18\x00"
                                              "ANSI\xFF\xF0"
                                              "k",
                                              11),
                                  "k"},
                      TelnetInput{"iac_inside_subnegotiation",
                                  std::string("\xFF\xFA\x18\xFF\xFF\x41\xFF\xF0z", 9), "z"},
                      TelnetInput{"commands_alone", "\xFF\xF1m\xFF\xF9n\xFF\xF6", "mn"},
                      TelnetInput{"escaped_255", "\xFF\xFF", "\xFF"},
                      TelnetInput{"cr_nul", std::string("a\r\0b", 4), "a\rb"}),
    [](const testing::TestParamInfo<TelnetInput>& info) { return std::string(info.param.name); });

TEST_F(LinkEnds, TelnetHangUpDropsTheCarrier) {
    open_pair(SOCK_STREAM);
    ASSERT_NE(open("telnet"), nullptr);
    EXPECT_TRUE(link->carrier(link->priv));
    close(ends[1]);
    ends[1] = -1;
    bool dropped = false;
    // The loss need not show on the first question, so the carrier is asked for at least one
    // second before the test gives up.
    for (int i = 0; i < 5000 && !dropped; ++i) {
        dropped = !link->carrier(link->priv);
        usleep(200);
    }
    EXPECT_TRUE(dropped);
}

TEST_F(LinkEnds, TelnetSettingIsTheConsolesConcern) {
    open_pair(SOCK_STREAM);
    const std::string setting = "telnet:" + std::to_string(ends[0]);
    setenv("KROSCAN_COM1", setting.c_str(), 1);
    EXPECT_TRUE(pc::caller_link_uses_fd(ends[0]));
    unsetenv("KROSCAN_COM1");
    // A missing or non-numeric descriptor yields null, so there is no link to close.
    EXPECT_EQ(pc::open_host_link("telnet:"), nullptr);
    EXPECT_EQ(pc::open_host_link("telnet:x"), nullptr);
}

} // namespace
