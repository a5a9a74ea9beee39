#pragma once
// A stand-in for a WWIV 5 board and its upload event, for machines without
// a WWIV build. It does what WWIV 5 does around an upload, as recorded from
// a real board: the chain file in e/N/temp/ (LF line ends, CR LF on line
// 20, line 17 the gfiles directory without its separator), the UPLOAD_CMD
// line of wwiv.ini with its codes pasted in unquoted, /bin/bash -c from the
// board root with the caller's socket inherited as %H, and afterwards only
// the question whether the file is still there.

#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace wwiv5_test {

struct EventRun {
    bool accepted = false; // the file was still there: WWIV lists it
    kro_test::RunResult run;
};

class StandInBoard {
  public:
    // The board at `relative_root` below a temporary directory, set up with
    // the built kro-install --wwiv5 (its output in install_output()).
    explicit StandInBoard(const std::string& relative_root = "board");

    const std::string& root() const { return root_; }
    std::string gfiles() const { return root_ + "/gfiles"; }
    std::string upload_dir() const { return root_ + "/dloads/sysop"; }
    std::string home() const { return root_ + "/kroscan"; }
    std::string quarantine() const { return home() + "/quarantine"; }
    // Host paths of the quarantined copies of `name` ("...-nNNN-name").
    std::vector<std::string> quarantined_copies(const std::string& name) const;
    std::string node_log(int node) const;
    const kro_test::RunResult& install_output() const { return install_; }
    // kro-install --wwiv5 once more, as after an upgrade.
    kro_test::RunResult install_again() const;
    std::string upload_cmd() const; // as wwiv.ini holds it
    // Puts another line in its place, as a sysop's hand would.
    void replace_upload_cmd(const std::string& line) const;

    // The caller's upload has arrived as `name` (8.3, lower case, as WWIV
    // stores it); WWIV writes the node's chain file and runs the event.
    // `extra` adds "NAME=value" entries to what the BBS passes on.
    EventRun upload(const std::string& name, const std::string& bytes, int node = 1,
                    const std::vector<std::string>& extra = {}) const;

    // The same, started and left running (bash execs the event, so the pid
    // is the event's); `finish_upload` collects it.
    kro_test::StartedProgram start_upload(const std::string& name, const std::string& bytes,
                                          int node = 1,
                                          const std::vector<std::string>& extra = {}) const;
    EventRun finish_upload(kro_test::StartedProgram& started, const std::string& name) const;

    // The node's held directory in the scanner's home ("held/001").
    std::string held_dir(int node = 1) const;

  private:
    kro_test::RunSpec upload_spec(const std::string& name, const std::string& bytes, int node,
                                  const std::vector<std::string>& extra) const;
    void write_chain(int node) const;
    kro_test::TempDir dir_{"kro-wwiv5"};
    std::string root_;
    kro_test::RunResult install_;
};

} // namespace wwiv5_test
