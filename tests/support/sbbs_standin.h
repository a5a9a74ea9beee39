#pragma once
// A stand-in for a Synchronet board and its upload testers, for machines
// without a Synchronet build. It does what Synchronet 3.22 does around an
// upload, as recorded from a real board: the file in its directory (mode
// 0600), node N's sbbsfile.nam and sbbsfile.des, then every [tester:...] of
// ctrl/file.ini whose extension the name ends in ("*.EXT", case aside), in
// the file's order, with its cmd's specifiers pasted in (%f in double
// quotes when it holds a blank, %F as it is), split at every blank and run
// without a shell unless the line holds one of <>|;" (then $SHELL -c), from
// ctrl/ with standard input and output /dev/null, standard error a pipe
// whose lines go to the board's log as "PROGRAM: line", the node's relay to
// the caller as descriptor %H, and the board's environment with SBBSNODE,
// SBBSCTRL, SBBSDATA, SBBSEXEC and SBBSNNUM. The status is read with
// WEXITSTATUS, so a tester ended by a signal reads as 0; the first that
// answers otherwise ends the upload, and the board deletes the file. After
// the testers a zero-length file is deleted, and a file that is gone gets
// a record of -1 bytes all the same.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace sbbs_test {

enum class BoardVerdict {
    received,         // "NAME (N bytes) received.": in the file base
    had_errors,       // "NAME HAD ERRORS - NOT UPLOADED!": deleted, no record
    zero_length,      // deleted as empty, no record
    received_missing, // a record of -1 bytes with no file behind it
};

struct SbbsUpload {
    BoardVerdict verdict = BoardVerdict::had_errors;
    std::vector<std::string> commands; // each tester's line as the board ran it
    std::vector<kro_test::RunResult> runs;
    std::string log;    // the board's log lines of the testers' standard error
    std::string caller; // what the testers sent the caller, all of it
};

// Called once a tester has started (the line as the board ran it), so that
// a test can end it at a moment of its choosing.
using TesterStarted =
    std::function<void(const std::string& line, const kro_test::StartedProgram& started)>;

// A record of data/user/user.tab as the board writes it: 1000 bytes, the
// fields apart by tabs (number, alias, real name, ..., the flags in field
// 16 in hexadecimal, the level in field 49), tabs to its end, a line feed.
std::string user_record(long number, const std::string& alias, const std::string& misc = "26916",
                        const std::string& level = "50");

class SbbsStandIn {
  public:
    // A board at `relative_root` below a temporary directory, its first user
    // `alias`, set up with the built kro-install --synchronet (its output in
    // install_output()).
    explicit SbbsStandIn(const std::string& relative_root = "sbbs",
                         const std::string& alias = "KRO CALLER");

    const std::string& root() const { return root_; }
    std::string ctrl() const { return root_ + "/ctrl"; }
    std::string text() const { return root_ + "/text"; }
    std::string upload_dir() const { return root_ + "/data/dirs/bbs"; }
    std::string home() const { return root_ + "/kroscan"; }
    std::string quarantine() const { return home() + "/quarantine"; }
    std::string held_dir(int node = 1) const;
    std::string sysop_log() const { return text() + "/KRO-SCAN.LOG"; }
    // Host paths of the quarantined copies of `name` ("...-nNNN-name").
    std::vector<std::string> quarantined_copies(const std::string& name) const;
    const kro_test::RunResult& install_output() const { return install_; }

    // User `number`'s record in data/user/user.tab.
    void set_user(long number, const std::string& alias) const;
    // The testers' sections of ctrl/file.ini whose cmd holds `text` go.
    void remove_testers(const std::string& text) const;

    // The caller's upload has arrived as `name` on `node`; the board runs
    // its testers. `extra` adds "NAME=value" entries to the board's
    // environment.
    SbbsUpload upload(const std::string& name, const std::string& bytes, int node = 1,
                      long user = 1, const std::vector<std::string>& extra = {},
                      const TesterStarted& started = nullptr) const;

  private:
    kro_test::TempDir dir_{"kro-sbbs"};
    std::string root_;
    kro_test::RunResult install_;
};

} // namespace sbbs_test
