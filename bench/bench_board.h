#pragma once
// A board for the measurements, built on the test support's board: the
// program installed as KRO-SCAN.EXE, a remote ANSI caller, the real
// adapters in TOOLS, tool recorders in RECORD, and an upload directory
// C:\UP that is put back from a pristine copy before every run (ad removal
// and comments change the uploads in place).

#include <cstdint>
#include <string>
#include <vector>

#include "bench/recorder.h"
#include "bench/spawn.h"
#include "tests/support/bbs_board.h"

namespace bench {

struct Settings {
    std::string program;    // the built kro-scan
    std::string adapters;   // the built tools directory
    std::string signatures; // the database SCAN uses
    std::string self;       // this program, for the recorders
    int runs = 5;           // timed runs of each side
    bool callgrind = true;  // instruction counts of the program alone
    bool strace = true;     // system calls of the program alone
};

struct ProgramRun {
    Outcome outcome;
    uint64_t caller_bytes = 0;
    int64_t caller_span_ns = 0; // first to last byte the caller got
};

class BenchBoard {
  public:
    BenchBoard(const Settings& settings, const std::string& port_rate = "19200");
    // With KROBENCH_KEEP set, the board is copied to KROBENCH_KEEP/<n> first.
    ~BenchBoard();
    BenchBoard(const BenchBoard&) = delete;
    BenchBoard& operator=(const BenchBoard&) = delete;

    std::string root() const { return board_.root(); }
    std::string work_dir() const { return board_.root() + "/WORK"; }
    std::string pristine() const { return board_.root() + "/PRISTINE"; }

    // Uploads named by host name in PRISTINE; the batch lists them all.
    void set_uploads(const std::vector<std::string>& names);
    void restore_uploads() const;

    // The environment of the program's runs and of the direct replay.
    std::vector<std::string> environment(const std::string& tool_dir) const;
    std::vector<std::string> arguments() const;

    ProgramRun run_program() const;
    std::vector<ToolCall> record_tool_calls() const;
    Replay replay(const std::vector<ToolCall>& calls) const;
    // Instructions the program itself executed (callgrind, children not
    // traced); -1 when valgrind is not there.
    int64_t program_instructions() const;
    // System calls of the program alone (strace, children not followed).
    struct Syscalls {
        long total = -1;
        long link_writes = 0; // write() on the caller's descriptor
        long link_bytes = 0;
    };
    Syscalls program_syscalls() const;

    const Settings& settings() const { return settings_; }
    // The failure lines of the sysop log ("<" first), to show why a run failed.
    std::string failure_lines() const;

  private:
    Settings settings_;
    kro_test::BbsBoard board_;
    std::vector<std::string> uploads_;
};

double median(std::vector<double> values);
double ms(int64_t ns);

} // namespace bench
