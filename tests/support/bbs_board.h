#pragma once
// A small WWIV board in a temporary directory: the session file, the
// program installed as KRO-SCAN.EXE, GFILES with the data files and the
// sysop log, a directory of fake tools, and the runner that starts the
// program there the way the BBS does.

#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace kro_test {

// The 32 lines of a session file, by line number (index 0 is line 1).
struct SessionLines {
    std::vector<std::string> lines;
    SessionLines(); // a remote ANSI caller on COM2, log "C:\GFILES\" + SYSOP.LOG
    std::string& line(int number) { return lines.at(static_cast<size_t>(number - 1)); }
    std::string text() const; // every line with CR LF
};

class BbsBoard {
  public:
    BbsBoard();

    const std::string& root() const { return dir_.path(); }
    std::string path(const std::string& relative) const { return dir_ / relative; }
    std::string gfiles() const { return dir_ / "GFILES"; }
    std::string tools() const { return dir_ / "TOOLS"; }
    std::string tool_record() const { return dir_ / "tools.log"; }
    std::string sysop_log() const { return gfiles() + "/SYSOP.LOG"; }

    void write_session(const SessionLines& session, const std::string& name = "CHAIN.TXT");
    // Copies the built program in as KRO-SCAN.EXE with a settings record of
    // the default work directory behind it, as the install step leaves it.
    void install_program(const std::string& built_program);
    void write_data_files(const std::string& comment = "Uploaded to the Test BBS\r\n",
                          const std::string& ads = "BBS-AD.TXT\r\n");
    // Every tool of the tool table, recording and answering 0.
    void write_passing_tools();
    // Every tool of the tool table as a copy of the built adapter of that
    // name in `tool_dir`.
    void install_adapters(const std::string& tool_dir);
    // The board as most runs find it: `built_program` installed, the data
    // files, every tool passing, the default session file and an empty
    // upload directory C:\UP.
    void prepare(const std::string& built_program);

    // Runs KRO-SCAN.EXE in the board's directory with drive C: mapped to
    // it, PATH at the fake tools, and the caller's line on fd 3 as COM2.
    // An extra "NAME=value" replaces the board's own; a bare "NAME" unsets it.
    RunResult run(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extra_environment = {}) const;
    // The same with the runner's record to adjust (caller gone, stdin pipe).
    RunSpec run_spec(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extra_environment = {}) const;

    std::string log() const { return read_file(sysop_log()); }
    std::string tool_calls() const { return read_file(tool_record()); }

  private:
    TempDir dir_;
};

// The settings record a fresh install appends: the marker F9h FAh F9h FAh
// and zeros, whose empty work-directory field means "WORK".
std::string default_settings_record();

} // namespace kro_test
