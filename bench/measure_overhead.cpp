// Per-upload overhead: a batch of 25 uploads through the program with the
// real adapters, against the same tool command lines run directly.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/inputs.h"
#include "bench/measurements.h"

namespace bench {

namespace {

// One batch is generated and the tool calls the program makes for it are recorded; then the
// program and a replay of those calls take turns over the same uploads. The medians of the two
// wall times give the ratio for the first goal, and the program's own CPU time divided by the
// number of uploads gives the second. The result is false when the batch cannot be made or no tool
// call was recorded, while a missed goal is only printed.
constexpr size_t upload_sizes[] = {10 * 1024, 200 * 1024, 1024 * 1024, 5 * 1024 * 1024,
                                   20 * 1024 * 1024};

// Five of each kind, 10 KB to 20 MB.
bool make_batch(const BenchBoard& board, const std::string& scratch,
                std::vector<std::string>& names) {
    // Each size uses three seeds: the first takes 1 for the members, 2 for the GIF and 3 for the
    // EXE, and the next size starts at 4.
    uint64_t seed = 1;
    // Numbers the names by size: GAME1.ZIP is made from the 10 KB size, GAME5.ZIP from the 20 MB
    // one.
    int index = 0;
    for (size_t size : upload_sizes) {
        ++index;
        std::string n = std::to_string(index);
        std::string dir = board.pristine() + "/";
        auto members = upload_members(size, seed++);
        std::string zip = "GAME" + n + ".ZIP";
        std::string arj = "UTIL" + n + ".ARJ";
        std::string lzh = "TOOL" + n + ".LZH";
        std::string gif = "PICT" + n + ".GIF";
        std::string exe = "SETUP" + n + ".EXE";
        // ZIP and ARJ are built before the members are renamed and reordered below, so they keep
        // the names and order that upload_members gave.
        if (!make_zip(scratch + "/zip" + n, members, dir + zip) ||
            !make_arj(scratch + "/arj" + n, members, dir + arj)) {
            return false;
        }
        // LZH stores: keep its members to 8.3 names as a DOS LHA made them.
        // The read-me first: the LHA adapter's signature test reads the
        // first 64 KB and wants the whole first member inside it.
        members[3].name = "MANUAL.DOC";
        // The third member moves to the front. Indexes up to 3 are used, so upload_members must
        // return at least four members for every size.
        std::swap(members[0], members[2]);
        if (!write_bytes(dir + lzh, lzh_bytes(members)) ||
            !write_bytes(dir + gif, gif_bytes(size, seed++)) ||
            !write_bytes(dir + exe, exe_bytes(size, seed++))) {
            return false;
        }
        for (const std::string& name : {zip, arj, lzh, gif, exe}) {
            names.push_back(name);
        }
    }
    return true;
}

} // namespace

bool measure_upload_overhead(const Settings& settings, const std::string& scratch) {
    std::printf(
        "\n== 1. Per-upload overhead: 25 uploads (ZIP, ARJ, LZH, GIF, EXE; 10 KB to 20 MB)\n");
    BenchBoard board(settings);
    std::vector<std::string> names;
    if (!make_batch(board, scratch + "/overhead", names)) {
        std::printf("  could not make the uploads\n");
        return false;
    }
    board.set_uploads(names);
    // The uploads must be set before this call. The list is recorded once and replayed in every
    // round, so the direct side repeats the same command lines each time.
    std::vector<ToolCall> calls = board.record_tool_calls();
    std::printf("  tool command lines the program ran: %zu\n", calls.size());
    // With no calls the replay would have nothing to time, and the ratio would mean nothing.
    if (calls.empty()) {
        return false;
    }

    std::vector<double> program_wall;
    std::vector<double> program_own;
    std::vector<double> program_children;
    std::vector<double> direct_wall;
    std::vector<double> direct_tools;
    int exit_code = 0;
    int replay_failures = 0;
    // Alternating, so that a slow moment of the machine falls on both.
    for (int run = 0; run < settings.runs; ++run) {
        board.restore_uploads();
        ProgramRun program = board.run_program();
        exit_code = program.outcome.exit_code;
        program_wall.push_back(ms(program.outcome.wall_ns));
        program_own.push_back(ms(program.outcome.own_cpu_ns));
        program_children.push_back(ms(program.outcome.children_cpu_ns));
        // Restored a second time in the round, so that the replay starts from the uploads and not
        // from what the program's run left behind.
        board.restore_uploads();
        Replay direct = board.replay(calls);
        // Failures add up over all rounds; they are printed beside the medians and do not stop the
        // measurement.
        replay_failures += direct.failures;
        direct_wall.push_back(ms(direct.wall_ns));
        direct_tools.push_back(ms(direct.tools_cpu_ns));
    }
    if (exit_code != 0) {
        std::printf("  the program ended with %d; its failures:\n%s", exit_code,
                    board.failure_lines().c_str());
    }
    const double uploads = static_cast<double>(names.size());
    double wall = median(program_wall);
    double script = median(direct_wall);
    double own = median(program_own);
    std::printf("  runs of each side: %d (medians); program exit status %d; replay failures %d\n",
                settings.runs, exit_code, replay_failures);
    std::printf("  kro-scan wall        %10.1f ms\n", wall);
    std::printf("  direct script wall   %10.1f ms\n", script);
    // A program wall of 10,200 ms against 10,000 ms direct prints 1.0200 and +2.00 %, inside the
    // 1.03 limit below.
    std::printf("  ratio kro-scan / direct  %.4f  (%+.2f %%)\n", wall / script,
                (wall / script - 1) * 100);
    std::printf("  tools' CPU: under kro-scan %.1f ms, direct %.1f ms\n", median(program_children),
                median(direct_tools));
    std::printf("  kro-scan's own CPU (scheduler run time of the process alone): %.1f ms, "
                "%.3f ms per upload\n",
                own, own / uploads);
    // Counted apart from the timed rounds. Without a positive count the line is left out, and no
    // goal depends on it.
    int64_t instructions = board.program_instructions();
    if (instructions > 0) {
        std::printf("  kro-scan's own instructions (callgrind, children not traced): %lld, "
                    "%.0f per upload\n",
                    static_cast<long long>(instructions),
                    static_cast<double>(instructions) / uploads);
    }
    print_goal(wall / script <= 1.03, "wall time within 3 %% of the direct script (%+.2f %%)",
               (wall / script - 1) * 100);
    // 100 ms over 25 uploads is 4 ms each and passes; 125 ms is exactly 5 and misses.
    print_goal(own / uploads < 5.0, "under 5 ms of its own per upload (%.3f ms)", own / uploads);
    return true;
}

} // namespace bench
