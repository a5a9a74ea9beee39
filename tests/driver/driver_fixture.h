/*
 * Lets a driver test run code that prints and logs, then read both outputs back as strings. SetUp
 * clears the global state first and only then sets the screen width, log path and colours the test
 * relies on. A derived fixture that overrides SetUp or TearDown has to call these versions too.
 */
#pragma once
// A fresh machine and run state per test, the local console captured into a
// file and the sysop log in a temporary directory.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/driver_state.h"
#include "driver/upload_list.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "platform/console/console.h"
#include "platform/dos/dir_index.h"
#include "platform/pc/machine.h"
#include "session/session_file.h"
#include "tests/support/temp_dir.h"

namespace kro_test {

class DriverTest : public ::testing::Test {
  protected:
    TempDir dir{"kro-driver"};
    // Stays -1 until SetUp opens the capture file; TearDown closes it only when it is not
    // negative.
    int console_fd = -1;

    void SetUp() override {
        pc::boot();
        console::reset();
        reset_driver_state();
        reset_session_info();
        reset_upload_list();
        reset_screen_output();
        reset_report_log();
        console_fd =
            ::open((dir / "console.out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        console::set_output(console_fd, false, false);
        session_info.screen_width = 80;
        std::snprintf(session_info.log_path, sizeof session_info.log_path, "%s/SYSOP.LOG",
                      dir.path().c_str());
        init_color_scheme();
    }

    void TearDown() override {
        reset_report_log();
        dos::reset_dir_index();
        // Reset before the close below, or the console would still hold a descriptor that is
        // already closed.
        console::reset();
        if (console_fd >= 0) {
            ::close(console_fd);
        }
    }

    std::string console_text() const { return read_file(dir / "console.out"); }
    std::string log_text() const { return read_file(dir / "SYSOP.LOG"); }
};

} // namespace kro_test
