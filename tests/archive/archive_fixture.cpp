/*
 * Builds the surroundings of each archive test and takes them down again: directories on the
 * temporary drive, a PATH led by the fake tools, reset global state and an open serial port on a
 * loopback link. A step under test writes to that link, to the console file and to the log, while
 * the fake tools append their calls to a record file. The reading methods hand all of these back
 * as strings for comparison.
 */
#include "tests/archive/archive_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/run_state.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "output/serial.h"
#include "platform/console/console.h"
#include "platform/pc/host_link.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart.h"
#include "session/session_file.h"
#include "session/settings_record.h"
#include "tests/support/fake_tool.h"

namespace archive_test {

std::string sgr(int code) {
    return "\x1b[" + std::to_string(code) + "m";
}
std::string bright(int slot) {
    return sgr(1) + sgr(slot);
}

std::string without_sgr(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            const size_t end = text.find('m', i);
            if (end != std::string::npos) {
                // The loop's own increment then steps past the "m", so "\x1b[31mNo" gives "No". A
                // sequence with no "m" after it is kept as it stands.
                i = end;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

void ArchiveFixture::SetUp() {
    for (const char* dir : {"UP", "WORK", "GFILES", "TOOLS"}) {
        kro_test::make_directory(host(dir));
    }
    setenv("KROSCAN_DRIVE_C", drive_.path().c_str(), 1);
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    // The old PATH is left out, so a tool the test did not plant is not picked up from there. The
    // system directories stay because the scripts need commands such as cat.
    const std::string tools_first = host("TOOLS") + ":/usr/bin:/bin";
    setenv("PATH", tools_first.c_str(), 1);

    pc::boot();
    console_fd_ = ::open(host("console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(console_fd_, 0);
    console::set_output(console_fd_, false, false);

    reset_run_state();
    reset_screen_output();
    reset_report_log();
    reset_session_info();
    reset_settings_record();
    reset_serial();

    std::strcpy(work_dir, "C:\\WORK");
    std::strcpy(session_info.log_dir, "C:\\GFILES\\");
    std::strcpy(session_info.log_path, "C:\\GFILES\\SYSOP.LOG");
    session_info.ansi_enabled = 1;
    session_info.remote_active = 1;
    session_info.com_port = 1;
    session_info.port_rate = 19200;
    init_color_scheme();

    link_ = pc::loopback_link_create();
    ASSERT_NE(link_, nullptr);
    pc::attach_link(1, link_);
    remote_link = serial_open(1, 19200, parity_none, 8, 1, 4096, 0);
    ASSERT_NE(remote_link, nullptr);
    screen(); // whatever opening the port sent is not the step's
}

// GoogleTest calls this even when an assertion in SetUp has failed, hence the checks for what was
// never opened. The port is closed before its link is detached and destroyed, since it still works
// over that link.
void ArchiveFixture::TearDown() {
    close_log();
    if (remote_link != nullptr) {
        remote_link = serial_close(remote_link, 3);
    }
    reset_serial();
    pc::detach_link(1);
    if (link_ != nullptr) {
        pc::loopback_link_destroy(link_);
        link_ = nullptr;
    }
    if (console_fd_ >= 0) {
        console::reset();
        ::close(console_fd_);
        console_fd_ = -1;
    }
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("KROSCAN_DRIVE_C");
}

void ArchiveFixture::make_file(const std::string& host_path, const std::string& bytes) {
    kro_test::write_file(host_path, bytes);
}

// Sets $WORK and records the call: the name, each argument in brackets,
// then whatever the line fed to standard input.
std::string ArchiveFixture::tool_header(const std::string& name) const {
    std::string script = "WORK=" + kro_test::shell_quote(host("WORK")) + "\n";
    // A call of ARJ with T and a path is recorded as "ARJ [T] [path]". The brackets show where
    // each argument ends, even with spaces in it. The cat reads standard input to its end, so a
    // body run afterwards finds none left, and appending keeps several calls in order.
    script += "{ printf '%s' '" + name +
              "'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; printf '\\n'; cat; } >> " +
              kro_test::shell_quote(host("record.txt")) + "\n";
    return script;
}

void ArchiveFixture::fake_tool(const std::string& name, int exit_code, const std::string& body) {
    kro_test::write_script(host("TOOLS"), name,
                           tool_header(name) + body + "\nexit " + std::to_string(exit_code));
}

void ArchiveFixture::fake_tool_cases(const std::string& name, const std::string& cases,
                                     int otherwise) {
    // The patterns see all arguments joined by spaces, so *A.ZIP*) matches wherever the name
    // stands. A call that matches none ends with `otherwise`.
    kro_test::write_script(host("TOOLS"), name,
                           tool_header(name) + "case \"$*\" in\n" + cases + "\nesac\nexit " +
                               std::to_string(otherwise));
}

std::string ArchiveFixture::record() const {
    return kro_test::read_file(host("record.txt"));
}

std::string ArchiveFixture::screen() {
    // The bytes are taken off the link, so a second call returns only what was sent since the
    // first. SetUp relies on this to drop early output.
    std::vector<uint8_t> bytes(pc::loopback_sent_size(link_));
    const size_t taken = pc::loopback_take_sent(link_, bytes.data(), bytes.size());
    return std::string(bytes.begin(), bytes.begin() + static_cast<long>(taken));
}

std::string ArchiveFixture::console_text() const {
    return kro_test::read_file(host("console.out"));
}

std::string ArchiveFixture::log() const {
    return kro_test::read_file(host("GFILES/SYSOP.LOG"));
}

} // namespace archive_test
