// Growth: the program's own cost on archives of 10 to 10,000 members and on
// archives of 10 and 100 nested archives. Its own time must grow with the
// members, not with their square: every member is met by find first/next,
// looked up without regard to case, and a third of them only by an alias.
// The nested uploads' wall time must grow with the archives too: SCAN does
// not judge again what it judged clean earlier in the same upload.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/inputs.h"
#include "bench/measurements.h"
#include "bench/spawn.h"

namespace bench {

namespace {

// One row of the table: medians of the times, and the program's own instruction count. A count of
// zero or less means there is none, and the ratios below then leave it out.
struct Point {
    std::string label;
    size_t members = 0;
    double wall_ms = 0;
    double own_ms = 0;
    double tools_ms = 0;
    int64_t instructions = -1;
    int exit_code = 0;
};

// Measures the upload `name`, which must already lie in the board's pristine directory, as the
// only upload of the board. The exit code kept is that of the last run.
Point measure_one(const Settings& settings, BenchBoard& board, const std::string& name,
                  const std::string& label, size_t members) {
    Point point;
    point.label = label;
    point.members = members;
    board.set_uploads({name});
    std::vector<double> wall;
    std::vector<double> own;
    std::vector<double> tools;
    // Three runs at most, as the largest uploads take long: a setting of 10 gives 3 runs, a
    // setting of 2 gives 2.
    int runs = settings.runs < 3 ? settings.runs : 3;
    for (int run = 0; run < runs; ++run) {
        // Puts the uploads back before the run, so that the runs start from the same files.
        board.restore_uploads();
        ProgramRun program = board.run_program();
        point.exit_code = program.outcome.exit_code;
        wall.push_back(ms(program.outcome.wall_ns));
        own.push_back(ms(program.outcome.own_cpu_ns));
        tools.push_back(ms(program.outcome.children_cpu_ns));
    }
    point.wall_ms = median(wall);
    point.own_ms = median(own);
    point.tools_ms = median(tools);
    // Asked for once, after the timed runs, so it is not a median and does not disturb their
    // times.
    point.instructions = board.program_instructions();
    return point;
}

} // namespace

// Makes and measures the flat archives, then the nested ones, and prints the table and goals at
// the end. False means that an input could not be made; a missed goal is printed and still returns
// true.
bool measure_growth(const Settings& settings, const std::string& scratch) {
    std::printf(
        "\n== 2. Growth: one ZIP upload of 10 to 10,000 members; 10 and 100 nested archives\n");
    BenchBoard board(settings);
    std::vector<Point> points;
    for (size_t members : {10, 100, 1000, 10000}) {
        std::string name = "MANY" + std::to_string(members) + ".ZIP";
        // A scratch directory per size, because make_zip needs an empty one.
        if (!make_zip(scratch + "/many" + std::to_string(members), many_members(members),
                      board.pristine() + "/" + name)) {
            std::printf("  could not make %s\n", name.c_str());
            return false;
        }
        points.push_back(
            measure_one(settings, board, name, std::to_string(members) + " members", members));
    }

    // 10 and 100 archives of three members each, in one upload.
    std::vector<Point> nests;
    for (int count : {10, 100}) {
        std::vector<Member> inner_archives;
        std::string nest = scratch + "/nest" + std::to_string(count);
        for (int i = 0; i < count; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "IN%03d.ZIP", i);
            std::string archive = nest + "/" + name;
            // The inner archives are written beside their scratch directories and not into them,
            // so none of them becomes a member of another.
            if (!make_zip(nest + "/inner" + std::to_string(i), many_members(3), archive)) {
                return false;
            }
            // The finished archive is read back whole, as the outer archive takes its members as
            // bytes in memory.
            inner_archives.push_back({name, whole_file(archive)});
        }
        std::string name = "NEST" + std::to_string(count) + ".ZIP";
        if (!make_zip(nest + "/outer", inner_archives, board.pristine() + "/" + name)) {
            return false;
        }
        // For these points `members` holds the number of nested archives, not of the files inside
        // them.
        nests.push_back(measure_one(settings, board, name, std::to_string(count) + " nested",
                                    static_cast<size_t>(count)));
    }

    std::printf("  %-12s %10s %12s %12s %14s %8s %8s\n", "upload", "wall ms", "tools CPU ms",
                "own CPU ms", "own instr.", "x own", "x instr");
    bool linear = true;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        // Growth over the row before, which has a tenth of the members. The first row has nothing
        // to compare with and shows 0.
        double cpu_ratio = i == 0 ? 0 : p.own_ms / points[i - 1].own_ms;
        // 0 stands for no ratio, either in the first row or where one of the two counts is
        // missing.
        double instr_ratio = i == 0 || p.instructions <= 0 || points[i - 1].instructions <= 0
                                 ? 0
                                 : static_cast<double>(p.instructions) /
                                       static_cast<double>(points[i - 1].instructions);
        std::printf("  %-12s %10.1f %12.1f %12.2f %14lld %8.2f %8.2f\n", p.label.c_str(), p.wall_ms,
                    p.tools_ms, p.own_ms, static_cast<long long>(p.instructions), cpu_ratio,
                    instr_ratio);
        // Ten times the members should cost about ten times as much, and a quadratic cost would
        // come near 100 times, so 15 tells the two apart with room for noise. CPU time decides
        // only where there is no instruction ratio.
        if (i > 0 && (instr_ratio > 15 || (instr_ratio == 0 && cpu_ratio > 15))) {
            linear = false;
        }
        if (p.exit_code != 0) {
            std::printf("    (exit status %d)\n", p.exit_code);
        }
    }
    for (size_t i = 0; i < nests.size(); ++i) {
        const Point& p = nests[i];
        double cpu_ratio = i == 0 ? 0 : p.own_ms / nests[i - 1].own_ms;
        double instr_ratio = i == 0 || p.instructions <= 0 || nests[i - 1].instructions <= 0
                                 ? 0
                                 : static_cast<double>(p.instructions) /
                                       static_cast<double>(nests[i - 1].instructions);
        std::printf("  %-12s %10.1f %12.1f %12.2f %14lld %8.2f %8.2f\n", p.label.c_str(), p.wall_ms,
                    p.tools_ms, p.own_ms, static_cast<long long>(p.instructions), cpu_ratio,
                    instr_ratio);
        if (p.exit_code != 0) {
            std::printf("    (exit status %d)\n", p.exit_code);
        }
    }
    // Dividing the difference of the two largest points by the 9,000 members between them cancels
    // the fixed cost of starting up. With 10 million and 55 million instructions it gives 5,000
    // per member.
    if (points.size() == 4 && points[2].instructions > 0 && points[3].instructions > 0) {
        double per_member = static_cast<double>(points[3].instructions - points[2].instructions) /
                            static_cast<double>(points[3].members - points[2].members);
        std::printf("  own instructions per added member (1,000 -> 10,000): %.0f\n", per_member);
    }
    // The tools' side of the nested pass: SCAN of the work directory after
    // each nested extraction judges only the files it has not judged yet,
    // so ten times the archives should cost about ten times the time.
    bool nested_wall_ok = false;
    // The values of the smaller nest are divisors below, so they must be above zero.
    if (nests.size() == 2 && nests[0].wall_ms > 0 && nests[0].tools_ms > 0) {
        double wall_ratio = nests[1].wall_ms / nests[0].wall_ms;
        double tools_ratio = nests[1].tools_ms / nests[0].tools_ms;
        std::printf("  100 nested / 10 nested: wall x%.2f, tools' CPU x%.2f\n", wall_ratio,
                    tools_ratio);
        // Both runs must have exited with 0, since a run that gave up early would look fast. From
        // 400 ms, 4,600 ms is x11.50 and passes, while 5,000 ms is x12.50 and fails.
        nested_wall_ok = wall_ratio <= 12 && nests[0].exit_code == 0 && nests[1].exit_code == 0;
        print_goal(nested_wall_ok, "100 nested archives within x12 the wall time of 10 (x%.2f)",
                   wall_ratio);
    }
    bool nested_linear = true;
    if (nests.size() == 2 && nests[0].instructions > 0 && nests[1].instructions > 0) {
        // The two nests are 90 archives apart, so the cost shared by both runs drops out here too.
        double per_nested = static_cast<double>(nests[1].instructions - nests[0].instructions) /
                            static_cast<double>(nests[1].members - nests[0].members);
        double ratio =
            static_cast<double>(nests[1].instructions) / static_cast<double>(nests[0].instructions);
        std::printf("  own instructions per added nested archive (10 -> 100): %.0f\n", per_nested);
        nested_linear = ratio <= 15;
    }
    print_goal(linear, "own cost grows linearly with the members (no step above x15 for x10)");
    print_goal(nested_linear, "own cost grows linearly with the nested archives (x15 at most)");
    return true;
}

} // namespace bench
