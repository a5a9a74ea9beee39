#include <gtest/gtest.h>
#include <iconv.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"

namespace {

// A message socket: every write(2) of the console arrives as one message.
class ConsoleCapture : public testing::Test {
  protected:
    void SetUp() override {
        pc::boot();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_), 0);
    }
    void TearDown() override {
        console::reset();
        close(fds_[0]);
        close(fds_[1]);
    }
    void use(bool terminal, bool utf8) { console::set_output(fds_[1], terminal, utf8); }

    // The messages written since the last call, one string each.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        char buffer[65536];
        for (;;) {
            ssize_t n = recv(fds_[0], buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) {
                break;
            }
            out.emplace_back(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    std::string text() {
        std::string all;
        for (const std::string& message : messages()) {
            all += message;
        }
        return all;
    }
    static void write(const std::string& s) { console::write(s.data(), s.size()); }
    static uint8_t ch(int row, int column) { return pc::peekb(0xB800, cell(row, column)); }
    static uint8_t attr(int row, int column) {
        return pc::peekb(0xB800, static_cast<uint16_t>(cell(row, column) + 1));
    }
    static uint16_t cell(int row, int column) {
        return static_cast<uint16_t>(row * 160 + column * 2);
    }
    static std::pair<int, int> cursor() {
        uint8_t row = 0;
        uint8_t column = 0;
        pc::bios_cursor(row, column);
        return {row, column};
    }

    int fds_[2] = {-1, -1};
};

using Cursor = std::pair<int, int>;

TEST_F(ConsoleCapture, WritesCellsAndKeepsTheBiosCursor) {
    use(false, false);
    write("AB\r\nC");
    EXPECT_EQ(ch(0, 0), 'A');
    EXPECT_EQ(ch(0, 1), 'B');
    EXPECT_EQ(ch(1, 0), 'C');
    EXPECT_EQ(attr(1, 0), 0x07);
    EXPECT_EQ(cursor(), Cursor(1, 1));
    EXPECT_EQ(text(), "AB\r\nC");
}

TEST_F(ConsoleCapture, LineFeedKeepsTheColumnAndBackspaceDoesNotErase) {
    use(false, false);
    write("AB\nC\b\b");
    EXPECT_EQ(ch(1, 2), 'C');
    EXPECT_EQ(cursor(), Cursor(1, 1));
    write("x\a");
    EXPECT_EQ(ch(1, 1), 'x');
    EXPECT_EQ(ch(1, 2), 'C');
    EXPECT_EQ(cursor(), Cursor(1, 2));
    write("\r\b");
    EXPECT_EQ(cursor(), Cursor(1, 0));
    EXPECT_EQ(text(), "AB\nC\b\bx\a\r\b");
}

TEST_F(ConsoleCapture, WrapsAtColumnEightyAndScrollsAtTheBottom) {
    use(false, false);
    write(std::string(80, 'a') + "b");
    EXPECT_EQ(ch(0, 79), 'a');
    EXPECT_EQ(ch(1, 0), 'b');
    EXPECT_EQ(cursor(), Cursor(1, 1));

    pc::set_bios_cursor(24, 0);
    write("last\n");
    EXPECT_EQ(cursor(), Cursor(24, 4));
    EXPECT_EQ(ch(23, 0), 'l');
    EXPECT_EQ(ch(24, 0), ' ');
    EXPECT_EQ(attr(24, 0), 0x07);
    EXPECT_EQ(ch(0, 0), 'b'); // the first row went off the top

    pc::set_bios_cursor(24, 79);
    write("zy");
    EXPECT_EQ(ch(23, 79), 'z');
    EXPECT_EQ(ch(24, 0), 'y');
    EXPECT_EQ(cursor(), Cursor(24, 1));
}

// The PC wraps at once after column 80, so a full line and its CR LF take
// two rows; the terminal is taken to the same row whatever its width.
TEST_F(ConsoleCapture, TerminalWrapsWhereThePcWraps) {
    use(true, false);
    write(std::string(80, 'a') + "\r\nb");
    EXPECT_EQ(ch(2, 0), 'b');
    EXPECT_EQ(cursor(), Cursor(2, 1));
    EXPECT_EQ(text(), "\x1b[0;37m" + std::string(80, 'a') + "\r\n\r\nb");
    use(false, false);
    write(std::string(80, 'c'));
    EXPECT_EQ(text(), std::string(80, 'c')); // a file gets the text alone
}

TEST_F(ConsoleCapture, AttributeKeepsTheCellBackground) {
    use(false, false);
    pc::pokeb(0xB800, 1, 0x17);
    console::set_attribute(0x8E);
    EXPECT_EQ(console::attribute(), 0x8E);
    write("AB");
    EXPECT_EQ(attr(0, 0), 0x9E);
    EXPECT_EQ(attr(0, 1), 0x8E);
}

TEST_F(ConsoleCapture, OneHostWritePerCall) {
    use(true, true);
    console::set_attribute(0x0E);
    write("Passed!\r\n");
    console::puts("\xE1\xDB done");
    std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "\x1b[0;1;33mPassed!\r\n");
    EXPECT_EQ(got[1], "\xC3\x9F\xE2\x96\x88 done");
}

// Outside text (a caller's name) may hold any byte: a terminal shows the
// same single cell video RAM holds, and its cursor stays with the console's.
TEST_F(ConsoleCapture, ControlBytesTakeOneCellOnATerminal) {
    use(true, true);
    write("a\tb\x1b"
          "c");
    EXPECT_EQ(text(), "\x1b[0;37ma\xE2\x97\x8B"
                      "b\xE2\x86\x90"
                      "c");
    EXPECT_EQ(ch(0, 1), '\t');
    EXPECT_EQ(cursor(), Cursor(0, 5));
    use(true, false);
    write("\t\x1b");
    EXPECT_EQ(text(), "\x1b[0;37m??");
}

struct SgrCase {
    const char* name;
    uint8_t attribute;
    const char* sgr;
};

std::ostream& operator<<(std::ostream& out, const SgrCase& c) {
    return out << c.name;
}

class ConsoleSgr : public ConsoleCapture, public testing::WithParamInterface<SgrCase> {};

TEST_P(ConsoleSgr, TerminalGetsTheAttributeOthersDoNot) {
    const SgrCase& c = GetParam();
    use(true, false);
    console::set_attribute(c.attribute);
    write("x");
    write("y"); // the terminal already shows it: no second sequence
    EXPECT_EQ(text(), std::string(c.sgr) + "xy");
    use(false, false);
    write("x");
    EXPECT_EQ(text(), "x");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleSgr,
    testing::Values(SgrCase{"grey", 0x07, "\x1b[0;37m"}, SgrCase{"black", 0x00, "\x1b[0;30m"},
                    SgrCase{"blue", 0x01, "\x1b[0;34m"}, SgrCase{"green", 0x02, "\x1b[0;32m"},
                    SgrCase{"cyan", 0x03, "\x1b[0;36m"}, SgrCase{"red", 0x04, "\x1b[0;31m"},
                    SgrCase{"magenta", 0x05, "\x1b[0;35m"}, SgrCase{"brown", 0x06, "\x1b[0;33m"},
                    SgrCase{"dark_grey", 0x08, "\x1b[0;1;30m"},
                    SgrCase{"bright_white", 0x0F, "\x1b[0;1;37m"},
                    SgrCase{"blinking_red", 0x84, "\x1b[0;5;31m"}),
    [](const testing::TestParamInfo<SgrCase>& info) { return info.param.name; });

TEST_F(ConsoleCapture, TerminalFollowsCursorMovesOfTheProgram) {
    use(true, false);
    write("a");
    pc::Regs regs;
    regs.ax = 0x0200;
    regs.dx = 0x0509; // row 5, column 9
    pc::int86(0x10, regs);
    write("b");
    write("c");
    // The PC's screen may begin on any line of the terminal: the terminal
    // is moved by the difference, never to a place of its own.
    EXPECT_EQ(text(), "\x1b[0;37ma\n\n\n\n\n\x1b[10Gbc");
    EXPECT_EQ(ch(5, 9), 'b');
    regs.dx = 0x0203; // up to row 2, column 3
    pc::int86(0x10, regs);
    write("d");
    EXPECT_EQ(text(), "\x1b[3A\x1b[4Gd");
    regs.dx = 0x0204; // where it stands: nothing to move
    pc::int86(0x10, regs);
    write("e");
    EXPECT_EQ(text(), "e");

    use(false, false);
    pc::int86(0x10, regs);
    write("d");
    EXPECT_EQ(text(), "d");
}

// Standard output's texts had every LF made CR LF by the run time's text
// mode: a line feed from them starts the next line at its first column.
TEST_F(ConsoleCapture, StandardOutputLineFeedStartsTheNextLine) {
    use(true, false);
    console::puts("ab\n  cd\n");
    EXPECT_EQ(text(), "\x1b[0;37mab\r\n  cd\r\n");
    EXPECT_EQ(cursor(), Cursor(2, 0));
    EXPECT_EQ(ch(1, 2), 'c');

    use(false, false);
    console::puts("x\n");
    EXPECT_EQ(text(), "x\n"); // a file or pipe keeps its own line ends
    EXPECT_EQ(cursor(), Cursor(3, 0));
}

TEST_F(ConsoleCapture, TerminalKeepsTheColumnAcrossALineFeed) {
    use(true, false);
    write("ab\nc");
    EXPECT_EQ(text(), "\x1b[0;37mab\n\x1b[3Gc");
}

TEST_F(ConsoleCapture, CodePage437AsUtf8ForEveryHighByte) {
    use(false, true);
    std::string high;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        high += static_cast<char>(byte);
    }
    write(high);
    std::string got = text();

    iconv_t cd = iconv_open("UTF-8", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = high;
    char out[1024] = {};
    char* in_ptr = in.data();
    size_t in_left = in.size();
    char* out_ptr = out;
    size_t out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<size_t>(-1));
    iconv_close(cd);
    EXPECT_EQ(got, std::string(out, sizeof out - out_left));
    EXPECT_NE(got.find("\xC3\x9F"), std::string::npos); // E1h is the sharp s

    use(false, false);
    write("\xE1");
    EXPECT_EQ(text(), "\xE1");
    EXPECT_EQ(ch(1, 48), 0xE1); // the cell holds the byte, whatever the host shows
}

TEST_F(ConsoleCapture, RegionRestoreRepaintsOnATerminalOnly) {
    use(true, false);
    pc::set_bios_cursor(3, 4);
    const uint8_t cells[4] = {'O', 0x1E, 'K', 0x07};
    pc::far_write(0xB800, static_cast<uint16_t>(2 * 160 + 79 * 2), cells, sizeof cells);
    std::string got = text();
    // Rows 2 and 3 (the write crossed into row 3), reached from where the
    // terminal stands (row 0), then the cursor back.
    EXPECT_EQ(got.rfind("\n\n\x1b[1G", 0), 0u) << got;
    EXPECT_NE(got.find("\x1b[0;1;33;44mO\r\n\x1b[1G\x1b[0;37mK"), std::string::npos) << got;
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 3) << got;
    EXPECT_EQ(got.substr(got.size() - 5), "\r\x1b[5G") << got;

    use(false, false);
    pc::far_write(0xB800, 0, cells, sizeof cells);
    console::repaint_rows(0, 24);
    EXPECT_EQ(text(), "");
}

// Runs `body` in a child whose standard output is the slave of a new pty
// and returns what the master side read.
std::string in_terminal_child(void (*body)()) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return "openpty failed";
    }
    pid_t child = fork();
    if (child == 0) {
        close(master);
        dup2(slave, 1);
        body();
        _exit(0);
    }
    close(slave);
    int status = 0;
    waitpid(child, &status, 0);
    std::string got;
    char buffer[4096];
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(master, &readable);
        timeval none{};
        if (select(master + 1, &readable, nullptr, nullptr, &none) <= 0) {
            break;
        }
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    return got;
}

void write_bright_on_detected_console() {
    setenv("LC_ALL", "", 1);
    setenv("LC_CTYPE", "en_GB.Utf-8", 1);
    unsetenv("KROSCAN_COM1");
    pc::boot();
    console::reset();
    console::set_attribute(0x0F);
    console::puts("\xE1");
}

TEST(ConsoleDetect, ResetFindsATerminalAndAUtf8Locale) {
    std::string got = in_terminal_child(write_bright_on_detected_console);
    EXPECT_NE(got.find("\x1b[0;1;37m\xC3\x9F"), std::string::npos) << got;
}

TEST(ConsoleDetect, OutputGoesToStandardErrorWhenTheCallerOwnsStandardOutput) {
    EXPECT_EXIT(
        {
            setenv("KROSCAN_COM1", "stdio", 1);
            pc::boot();
            console::reset();
            std::_Exit(console::output_fd());
        },
        testing::ExitedWithCode(2), "");
    EXPECT_EXIT(
        {
            unsetenv("KROSCAN_COM1");
            unsetenv("KROSCAN_COM2");
            pc::boot();
            console::reset();
            std::_Exit(console::output_fd());
        },
        testing::ExitedWithCode(1), "");
}

// Under a getty or a super-server the caller's line is standard input,
// output and error at once: nothing of the console may reach it.
TEST(ConsoleDetect, NothingReachesACallerWhoHoldsStandardError) {
    int line[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
    for (const char* setting : {"stdio", "fd:0"}) {
        EXPECT_EXIT(
            {
                for (int fd = 0; fd <= 2; ++fd) {
                    dup2(line[1], fd);
                }
                setenv("KROSCAN_COM1", setting, 1);
                pc::boot();
                console::reset();
                console::puts("for the sysop only");
                int out = console::output_fd();
                std::_Exit(out == 1 || out == 2 ? 1 : 0);
            },
            testing::ExitedWithCode(0), "")
            << setting;
        char buffer[64];
        EXPECT_EQ(recv(line[0], buffer, sizeof buffer, MSG_DONTWAIT), -1) << setting;
    }
    close(line[0]);
    close(line[1]);
}

} // namespace
