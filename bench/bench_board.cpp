/*
 * Builds a board directory and runs the program on it in several ways: plainly, with recorders in
 * place of the tools, under callgrind and under strace; recorded tool calls can also be replayed
 * without the program. All of these work on the one upload list held by the board. The recording
 * and the two counting runs put the uploads back themselves. run_program and replay do not, so
 * restore_uploads must be called before each of them, or they work on what the last run left.
 */
#include "bench/bench_board.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "bench/caller_pty.h"
#include "bench/inputs.h"

namespace bench {

namespace {

// Each name is looked up in the adapters directory, copied under the same name to the board's
// tools, and used again as the name of a recorder link.
constexpr const char* tool_names[] = {"ARJ", "PKZIP", "PKUNZIP", "LHA", "ZOO", "SCAN"};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

// Takes its values by copy, so that sorting leaves the caller's order alone. An even count gives
// the mean of the middle two: 1, 2, 3, 10 gives 2.5. No values give 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double ms(int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

BenchBoard::BenchBoard(const Settings& settings, const std::string& port_rate)
    : settings_(settings) {
    board_.install_program(settings.program);
    board_.write_data_files();
    kro_test::SessionLines session;
    session.line(20) = port_rate; // modem speed
    session.line(31) = port_rate; // port rate
    board_.write_session(session);
    make_directories(board_.path("UP"));
    make_directories(pristine());
    make_directories(board_.path("RECORD"));
    for (const char* tool : tool_names) {
        copy_tree_files(settings.adapters + "/" + tool, board_.tools() + "/" + tool);
        // Every recorder is a link to this very program. When it is started through the link, main
        // sees the tool's name in argv[0] and records the call instead of measuring.
        std::string recorder = board_.path("RECORD/") + tool;
        if (symlink(settings.self.c_str(), recorder.c_str()) != 0) {
            std::perror(recorder.c_str());
        }
    }
}

// The copy is made here in the body because board_ still exists at this point; it is destroyed
// only afterwards. The counter is shared by all boards of the process, so they are numbered 1, 2,
// 3 in the order they end. A failed copy is silently dropped.
BenchBoard::~BenchBoard() {
    static int kept = 0;
    if (const char* keep = std::getenv("KROBENCH_KEEP")) {
        std::error_code ec;
        std::filesystem::copy(board_.root(), std::string(keep) + "/" + std::to_string(++kept),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks,
                              ec);
    }
}

std::string BenchBoard::failure_lines() const {
    std::istringstream log(board_.log());
    std::string line;
    std::string out;
    while (std::getline(log, line, '\n')) {
        if (!line.empty() && line[0] == '<') {
            out += "    " + line + "\n";
        }
    }
    return out;
}

void BenchBoard::set_uploads(const std::vector<std::string>& names) {
    uploads_ = names;
}

// Removing UP first also clears away files that an earlier run added or renamed. The batch names
// the uploads by DOS path: with drive C at the board's root, C:\UP\A.ZIP is the host file
// UP/A.ZIP.
void BenchBoard::restore_uploads() const {
    remove_tree(board_.path("UP"));
    make_directories(board_.path("UP"));
    std::string list;
    for (const std::string& name : uploads_) {
        copy_tree_files(pristine() + "/" + name, board_.path("UP/") + name);
        list += "C:\\UP\\" + name + "\r\n";
    }
    write_bytes(board_.path("UP/BATCH.LST"), list);
    remove_tree(work_dir()); // the program makes it again at start
}

// tool_dir comes first in PATH, and that alone decides whether the real adapters or the recorders
// are found. The fd:3 must agree with the descriptor number under which the launch hands on the
// pty's slave.
std::vector<std::string> BenchBoard::environment(const std::string& tool_dir) const {
    std::vector<std::string> env = {
        "PATH=" + tool_dir + ":/usr/bin:/bin",
        "HOME=" + board_.root(),
        "LC_ALL=C",
        "KROSCAN_DRIVE_C=" + board_.root(),
        "KROSCAN_COM2=fd:3",
        "KROSCAN_CLAMAV_DB=" + settings_.signatures,
    };
    if (const char* tmp = std::getenv("TMPDIR")) {
        env.push_back(std::string("TMPDIR=") + tmp);
    }
    return env;
}

std::vector<std::string> BenchBoard::arguments() const {
    return {"KRO-SCAN.EXE", "-A", "-@C:\\UP\\BATCH.LST"};
}

ProgramRun BenchBoard::run_program() const {
    ProgramRun run;
    CallerPty caller;
    Launch spec;
    spec.program = board_.path("KRO-SCAN.EXE");
    spec.argv = arguments();
    spec.environment = environment(board_.tools());
    spec.cwd = board_.root();
    spec.pass_fd = caller.slave_fd();
    if (!launch(spec, run.outcome)) {
        std::fprintf(stderr, "bench: KRO-SCAN.EXE could not be started\n");
    }
    // The counts are complete only after finish has joined the reader. It is called after a failed
    // start too.
    caller.finish();
    run.caller_bytes = caller.bytes();
    run.caller_span_ns = caller.last_byte_ns() - caller.first_byte_ns();
    return run;
}

std::vector<ToolCall> BenchBoard::record_tool_calls() const {
    restore_uploads();
    std::string notes = board_.path("tool-calls.txt");
    // Calls noted by an earlier recording must not be read back as part of this one.
    remove_tree(notes);
    CallerPty caller;
    Launch spec;
    spec.program = board_.path("KRO-SCAN.EXE");
    spec.argv = arguments();
    spec.environment = environment(board_.path("RECORD"));
    for (const std::string& entry : recorder_environment(notes, board_.tools(), work_dir())) {
        spec.environment.push_back(entry);
    }
    spec.cwd = board_.root();
    spec.pass_fd = caller.slave_fd();
    Outcome outcome;
    launch(spec, outcome);
    caller.finish();
    return read_tool_calls(notes);
}

Replay BenchBoard::replay(const std::vector<ToolCall>& calls) const {
    // The program makes its work directory at start; so does the script.
    make_directories(work_dir());
    return replay_tool_calls(calls, board_.tools(), environment(board_.tools()), work_dir());
}

// Counts instructions in one run under callgrind. Returns -1 when counting is switched off,
// valgrind is not installed, or its output holds no total.
int64_t BenchBoard::program_instructions() const {
    if (!settings_.callgrind || access("/usr/bin/valgrind", X_OK) != 0) {
        return -1;
    }
    restore_uploads();
    std::string out = board_.path("callgrind.out");
    CallerPty caller;
    Launch spec;
    spec.program = "/usr/bin/valgrind";
    spec.argv = {"valgrind", "--tool=callgrind", "--trace-children=no",
                 "--callgrind-out-file=" + out};
    for (const std::string& word : arguments()) {
        spec.argv.push_back(word);
    }
    // The words before this are valgrind's own four, 0 to 3, so index 4 is the program's argv[0].
    // Valgrind needs the real path there, not the bare name.
    spec.argv[4] = board_.path("KRO-SCAN.EXE");
    spec.environment = environment(board_.tools());
    spec.cwd = board_.root();
    spec.pass_fd = caller.slave_fd();
    spec.stderr_path = board_.path("callgrind.log");
    Outcome outcome;
    launch(spec, outcome);
    caller.finish();
    std::istringstream text(read_text(out));
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
            // Whichever of the two lines comes first is taken. atoll skips the blanks after the
            // colon and stops at the first character that is no digit.
            return std::atoll(line.c_str() + line.find(':') + 1);
        }
    }
    return -1;
}

// A total of -1 means that strace was not run; it becomes 0 only once there is output to count.
BenchBoard::Syscalls BenchBoard::program_syscalls() const {
    Syscalls result;
    if (!settings_.strace || access("/usr/bin/strace", X_OK) != 0) {
        return result;
    }
    restore_uploads();
    std::string out = board_.path("strace.out");
    CallerPty caller;
    Launch spec;
    spec.program = "/usr/bin/strace";
    // With -s 0 strace prints no string contents, so the bytes sent to the caller cannot disturb
    // the search for the result below.
    spec.argv = {"strace", "-o", out, "-s", "0"};
    for (const std::string& word : arguments()) {
        spec.argv.push_back(word);
    }
    // Five words of strace's own come first, so the program's name is at index 5.
    spec.argv[5] = board_.path("KRO-SCAN.EXE");
    spec.environment = environment(board_.tools());
    spec.cwd = board_.root();
    spec.pass_fd = caller.slave_fd();
    Outcome outcome;
    launch(spec, outcome);
    caller.finish();
    std::istringstream text(read_text(out));
    std::string line;
    result.total = 0;
    while (std::getline(text, line)) {
        if (line.empty() || line[0] == '+' || line.rfind("---", 0) == 0) {
            continue; // the exit line and signals are no calls
        }
        ++result.total;
        // Descriptor 3 is the caller link. The last "= " on the line stands before the call's
        // result: a line ending in "= 512" adds 512 bytes.
        if (line.rfind("write(3,", 0) == 0) {
            ++result.link_writes;
            size_t equals = line.rfind("= ");
            if (equals != std::string::npos) {
                result.link_bytes += std::atol(line.c_str() + equals + 2);
            }
        }
    }
    return result;
}

} // namespace bench
