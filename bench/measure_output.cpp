// Caller output: the screen stream of a batch that runs no tool (25 GIF
// uploads, skipped by the scan) over a pty, bytes per second against the
// session's line rate, and the program's system calls per byte (strace,
// the program alone): the writing calls on the link, which carry the bytes
// in runs, and all calls of the run.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/inputs.h"
#include "bench/measurements.h"

namespace bench {

namespace {

// Twenty-five generated GIFs go into the board's pristine directory, and the program then runs
// over them settings.runs times, with the uploads restored before each run. The medians of the
// measured byte rates are held against the line rate. A separate call, after the timed runs,
// supplies the system call counts for the second goal. A missed goal is only printed: the result
// is false just when a GIF cannot be written.
constexpr long port_rate_bps = 115200;
constexpr double bits_per_byte = 10; // 8N1: start, eight data bits, stop
constexpr double writes_per_byte_goal = 0.1;

} // namespace

bool measure_caller_output(const Settings& settings, const std::string& scratch) {
    (void)scratch;
    std::printf("\n== 3. Caller output: 25 GIF uploads, the screen stream over a pty "
                "(session rate %ld bps)\n",
                port_rate_bps);
    // The rate goes to the board from the same constant as the line rate worked out below, so a
    // change to it keeps both in step.
    BenchBoard board(settings, std::to_string(port_rate_bps));
    std::vector<std::string> names;
    for (int i = 1; i <= 25; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "PIC%02d.GIF", i);
        if (!write_bytes(board.pristine() + "/" + name,
                         gif_bytes(4096, static_cast<uint64_t>(i)))) {
            return false;
        }
        names.push_back(name);
    }
    board.set_uploads(names);
    std::vector<double> span_rate;
    std::vector<double> wall_rate;
    uint64_t bytes = 0;
    for (int run = 0; run < settings.runs; ++run) {
        board.restore_uploads();
        ProgramRun program = board.run_program();
        bytes = program.caller_bytes;
        // A zero span would divide by zero, so such a run adds nothing to span_rate. The factor
        // 1e9 turns nanoseconds into seconds: 46,080 bytes in 2,000,000,000 ns are 23,040 bytes/s.
        if (program.caller_span_ns > 0) {
            span_rate.push_back(static_cast<double>(program.caller_bytes) * 1e9 /
                                static_cast<double>(program.caller_span_ns));
        }
        wall_rate.push_back(static_cast<double>(program.caller_bytes) * 1e9 /
                            static_cast<double>(program.outcome.wall_ns));
    }
    // 115200 / 10 gives 11,520 bytes/s, the least the median rate may be.
    const double line_rate = static_cast<double>(port_rate_bps) / bits_per_byte;
    double rate = median(span_rate);
    std::printf("  bytes to the caller per run: %llu\n", static_cast<unsigned long long>(bytes));
    std::printf("  rate, first to last byte: %.0f bytes/s; over the whole run: %.0f bytes/s\n",
                rate, median(wall_rate));
    std::printf("  line rate of the session: %.0f bytes/s (%ld bps, 8N1); the stream is %.1fx it\n",
                line_rate, port_rate_bps, rate / line_rate);
    BenchBoard::Syscalls calls = board.program_syscalls();
    double writes_per_byte = 0;
    // A negative total means that strace did not run; link_bytes must be above zero because it
    // divides below.
    if (calls.total >= 0 && calls.link_bytes > 0) {
        writes_per_byte =
            static_cast<double>(calls.link_writes) / static_cast<double>(calls.link_bytes);
        std::printf("  strace (program alone): %ld system calls in all, %ld write() on the link "
                    "carrying %ld bytes\n",
                    calls.total, calls.link_writes, calls.link_bytes);
        std::printf("  system calls per caller byte: %.3f (all of the run's), writing calls per "
                    "byte: %.4f (%.1f bytes per write)\n",
                    static_cast<double>(calls.total) / static_cast<double>(calls.link_bytes),
                    writes_per_byte,
                    static_cast<double>(calls.link_bytes) / static_cast<double>(calls.link_writes));
    } else {
        std::printf("  strace not run\n");
    }
    print_goal(rate >= line_rate, "never slower than the line rate (%.0f >= %.0f bytes/s)", rate,
               line_rate);
    // The same test as above: without it the initial 0 in writes_per_byte would pass a goal that
    // nobody measured.
    if (calls.total >= 0 && calls.link_bytes > 0) {
        print_goal(writes_per_byte <= writes_per_byte_goal,
                   "no more than %.1f writing system calls per caller byte (%.4f)",
                   writes_per_byte_goal, writes_per_byte);
    }
    return true;
}

} // namespace bench
