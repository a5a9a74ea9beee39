#pragma once
// A fresh machine for the serial and screen tests: the virtual PC, the
// console writing into a temporary file, the serial table, the screen
// records and the session record as at program start, and loopback
// lines the test attaches to COM ports.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/report_log.h"
#include "output/screen_output.h"
#include "output/serial.h"
#include "platform/console/console.h"
#include "platform/pc/call_log.h"
#include "platform/pc/host_link.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart.h"
#include "session/session_file.h"
#include "tests/support/temp_dir.h"

namespace serial_test {

class Machine : public ::testing::Test {
  protected:
    void SetUp() override {
        // A short name, valid in 8.3, so that the directory is its own DOS name.
        char pattern[] = "/tmp/kXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        pc::boot();
        console_fd =
            open((dir + "/console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(console_fd, 0);
        console::set_output(console_fd, false, false);
        reset_serial();
        reset_screen_output();
        reset_session_info();
        reset_report_log();
    }

    void TearDown() override {
        reset_report_log();
        reset_serial();
        reset_screen_output();
        reset_session_info();
        pc::boot(); // detaches the loopbacks before they go
        for (pc::HostLink* link : links) {
            pc::loopback_link_destroy(link);
        }
        if (console_fd >= 0) {
            close(console_fd);
        }
        kro_test::remove_tree(dir);
    }

    pc::HostLink* attach_loopback(int com) {
        pc::HostLink* link = pc::loopback_link_create();
        links.push_back(link);
        pc::attach_link(com, link);
        return link;
    }

    static std::string sent(pc::HostLink* link) {
        std::string bytes(pc::loopback_sent_size(link), '\0');
        bytes.resize(
            pc::loopback_take_sent(link, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
        return bytes;
    }

    std::string console_text() const { return kro_test::read_file(dir + "/console.out"); }

    // A caller on line at `com`, with or without ANSI.
    // `rate` as session line 31 names it: the record keeps its low 16 bits.
    void caller_on_line(int com, bool ansi, const char* line = "8N1", uint32_t rate = 19200) {
        session_info.remote_active = 1;
        session_info.ansi_enabled = ansi ? 1 : 0;
        session_info.com_port = static_cast<int16_t>(com);
        session_info.port_rate = static_cast<uint16_t>(rate & 0xFFFF);
        session_port_rate_bps = rate;
        std::snprintf(session_info.line_setting, sizeof session_info.line_setting, "%s", line);
        session_info.screen_width = 80;
    }

    std::string dir;
    int console_fd = -1;
    std::vector<pc::HostLink*> links;
};

// The port accesses of the call log, as (write?, port, value) triples;
// a read's value is kept only when asked for, since the sequence is
// what a driver prescribes and the values read are the machine's.
struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PortAccess& a) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %04Xh %02Xh", a.write ? "out" : "in", a.port, a.value);
    return out << text;
}

inline std::vector<PortAccess> port_accesses(bool read_values = false) {
    std::vector<PortAccess> accesses;
    for (const pc::CallRecord& r : pc::call_log()) {
        bool write = r.kind == pc::CallKind::port_write;
        if (write || r.kind == pc::CallKind::port_read) {
            accesses.push_back({write, r.number, write || read_values ? r.value : uint8_t{0}});
        }
    }
    return accesses;
}

} // namespace serial_test
