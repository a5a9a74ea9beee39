#pragma once
// A fresh machine, session and work directory per test: drive C: is a
// temporary directory holding UP\ (the uploads), WORK\ (the work
// directory), GFILES\ (sysop log, comment file, ad list) and a tool
// directory first on PATH for the fake outside tools. The caller is on
// line with ANSI through a loopback link, so a test sees the exact bytes
// the caller gets, and the sysop log is read back from its file.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace pc {
struct HostLink;
}

namespace archive_test {

// "\x1b[<code>m", as the caller sees a colour request.
std::string sgr(int code);
// Bright in a scheme slot: code 1, then the slot.
std::string bright(int slot);
// `text` with every "\x1b[...m" taken out.
std::string without_sgr(const std::string& text);

// The ANSI scheme's slots.
constexpr int action = 33;
constexpr int pass = 37;
constexpr int info = 32;
constexpr int fail = 31;

class ArchiveFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Host paths below the temporary drive C:.
    std::string host(const std::string& relative) const { return drive_ / relative; }
    std::string work_host(const std::string& name) const { return host("WORK/" + name); }
    std::string up_host(const std::string& name) const { return host("UP/" + name); }

    // An upload (or any file) with some bytes in it.
    void make_file(const std::string& host_path, const std::string& bytes = "data\r\n");

    // A fake tool NAME on the tool directory. It appends to the record
    // "NAME [arg1] [arg2] ...\n" and whatever reached its standard input,
    // runs `body` (shell text; $1.. are its arguments, $WORK the host work
    // directory) and exits with `exit_code`.
    void fake_tool(const std::string& name, int exit_code, const std::string& body = "");
    // A fake tool whose exit code depends on its arguments: `cases` is the
    // body of a shell `case "$*" in ... esac` that may `exit N`.
    void fake_tool_cases(const std::string& name, const std::string& cases, int otherwise = 0);

    std::string tool_header(const std::string& name) const;

    // What the fake tools recorded, the caller received and the log holds.
    std::string record() const;
    std::string screen();
    std::string log() const;
    std::string console_text() const; // what the local console got

    kro_test::TempDir drive_{"kro-archive"};
    std::string saved_path_;
    pc::HostLink* link_ = nullptr;
    int console_fd_ = -1;
};

} // namespace archive_test
