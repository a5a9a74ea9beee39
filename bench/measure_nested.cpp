// Nested collections: SCAN's costs must grow with the files, not with the
// files times the nested archives. The nested pass runs SCAN on the whole
// work directory after each nested extraction; SCAN neither hashes nor
// reads again what it judged clean before in the upload, and hands the
// rest to the upload's own clamd, which loads the signatures once.
//   a. 5 and 50 nested archives of 200 members each, one signature: the
//      program against a plain script that extracts everything and scans
//      it once;
//   b. one and 20 nested archives with a database of a million
//      signatures.
// The sides of each comparison run in turns, one run of each a round.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/inputs.h"
#include "bench/measurements.h"
#include "bench/spawn.h"

namespace bench {

namespace {

constexpr size_t members_per_archive = 200;
constexpr size_t big_database_signatures = 1000000;

// An upload of `count` nested ZIP archives of `members` small members
// each, every member's name its own, as `name` in PRISTINE.
bool make_nest(const BenchBoard& board, const std::string& scratch, size_t count, size_t members,
               const std::string& name) {
    std::vector<Member> inner_archives;
    const std::string nest = scratch + "/" + name + ".d";
    for (size_t i = 0; i < count; ++i) {
        std::vector<Member> files;
        for (size_t m = 0; m < members; ++m) {
            char file[24];
            std::snprintf(file, sizeof file, "A%03zuM%03zu.TXT", i, m);
            files.push_back({file, filler_bytes(300, i * members + m)});
        }
        char archive[24];
        std::snprintf(archive, sizeof archive, "IN%03zu.ZIP", i);
        const std::string path = nest + "/" + archive;
        if (!make_zip(nest + "/inner" + std::to_string(i), files, path)) {
            return false;
        }
        inner_archives.push_back({archive, whole_file(path)});
    }
    return make_zip(nest + "/outer", inner_archives, board.pristine() + "/" + name);
}

// The runs of one side of a comparison.
struct Side {
    std::vector<double> wall;
    std::vector<double> tools;
    int exit_code = 0;
    double wall_ms() const { return median(wall); }
    double tools_ms() const { return median(tools); }
};

void time_program(BenchBoard& board, const std::string& name, Side& side) {
    board.set_uploads({name});
    board.restore_uploads();
    const ProgramRun program = board.run_program();
    if (program.outcome.exit_code != 0 && side.exit_code == 0) {
        std::printf("    %s: exit status %d\n%s", name.c_str(), program.outcome.exit_code,
                    board.failure_lines().c_str());
    }
    side.exit_code = side.exit_code != 0 ? side.exit_code : program.outcome.exit_code;
    side.wall.push_back(ms(program.outcome.wall_ns));
    side.tools.push_back(ms(program.outcome.children_cpu_ns));
}

bool run_tool(const std::vector<std::string>& argv, const std::string& cwd, int64_t& wall_ns) {
    Launch spec;
    spec.program = argv[0];
    spec.argv = argv;
    spec.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    spec.cwd = cwd;
    Outcome outcome;
    const bool ran = launch(spec, outcome);
    wall_ns += outcome.wall_ns;
    return ran && (outcome.exit_code == 0 || outcome.exit_code == 1);
}

// What the tools alone must do for the upload: unzip it and every archive
// in it, then one clamscan over everything.
void time_plain_script(const Settings& settings, const std::string& upload, const std::string& dir,
                       size_t nested, Side& side) {
    remove_tree(dir);
    make_directories(dir);
    int64_t ns = 0;
    bool ok = run_tool({"/usr/bin/unzip", "-qq", "-o", upload, "-d", dir}, dir, ns);
    for (size_t i = 0; i < nested && ok; ++i) {
        char archive[24];
        std::snprintf(archive, sizeof archive, "IN%03zu.ZIP", i);
        ok = run_tool(
            {"/usr/bin/unzip", "-qq", "-o", dir + "/" + archive, "-d", dir + "/" + archive + ".d"},
            dir, ns);
    }
    ok = ok && run_tool({"/usr/bin/clamscan", "-r", "--no-summary", "--quiet",
                         "--database=" + settings.signatures, dir},
                        dir, ns);
    if (!ok) {
        std::printf("    the plain script failed on %s\n", upload.c_str());
        side.exit_code = 1;
    }
    side.wall.push_back(ms(ns));
    remove_tree(dir);
}

// Every run of a side, in the order of the rounds.
void print_rounds(const char* label, const Side& side) {
    std::printf("    %-32s", label);
    for (double wall : side.wall) {
        std::printf(" %8.1f", wall);
    }
    std::printf(" ms\n");
}

} // namespace

bool measure_nested_scans(const Settings& settings, const std::string& scratch) {
    std::printf("\n== 5. Nested collections: 5 against 50 nested archives of %zu members; one "
                "against 20 nested archives with %zu signatures\n",
                members_per_archive, big_database_signatures);
    BenchBoard board(settings);
    const std::string dir = scratch + "/nested";
    if (!make_nest(board, dir, 5, members_per_archive, "NEST5.ZIP") ||
        !make_nest(board, dir, 50, members_per_archive, "NEST50.ZIP")) {
        std::printf("  could not make the uploads\n");
        return false;
    }
    // The sides take turns, a run of each in every round, so that a change
    // of the machine's load meets them all alike.
    const int rounds = settings.runs;
    Side five;
    Side fifty;
    Side plain_five;
    Side plain_fifty;
    for (int round = 0; round < rounds; ++round) {
        time_program(board, "NEST5.ZIP", five);
        time_program(board, "NEST50.ZIP", fifty);
        time_plain_script(settings, board.pristine() + "/NEST5.ZIP", dir + "/plain", 5, plain_five);
        time_plain_script(settings, board.pristine() + "/NEST50.ZIP", dir + "/plain", 50,
                          plain_fifty);
    }
    const double script_five = plain_five.wall_ms();
    const double script_fifty = plain_fifty.wall_ms();
    std::printf("  %-34s %10s %12s %14s\n", "upload", "wall ms", "tools CPU ms", "plain script ms");
    std::printf("  %-34s %10.1f %12.1f %14.1f\n", "5 nested (1,000 members)", five.wall_ms(),
                five.tools_ms(), script_five);
    std::printf("  %-34s %10.1f %12.1f %14.1f\n", "50 nested (10,000 members)", fifty.wall_ms(),
                fifty.tools_ms(), script_fifty);
    print_rounds("5 nested", five);
    print_rounds("50 nested", fifty);
    print_rounds("plain script, 5 nested", plain_five);
    print_rounds("plain script, 50 nested", plain_fifty);
    const double ratio = five.wall_ms() > 0 ? fifty.wall_ms() / five.wall_ms() : 0;
    const double against_script = script_fifty > 0 ? fifty.wall_ms() / script_fifty : 0;
    std::printf("  50 nested / 5 nested: wall x%.2f; 50 nested against the plain script: x%.2f "
                "(5 nested: x%.2f)\n",
                ratio, against_script, script_five > 0 ? five.wall_ms() / script_five : 0);
    const bool passed = five.exit_code == 0 && fifty.exit_code == 0 && plain_five.exit_code == 0 &&
                        plain_fifty.exit_code == 0;
    print_goal(passed && ratio <= 11, "50 nested archives within x11 the wall time of 5 (x%.2f)",
               ratio);
    print_goal(passed && against_script <= 2,
               "within 2x a plain extract-everything-and-scan-once script (x%.2f)", against_script);

    // A full database: every scan that loads it costs about a second.
    Settings big = settings;
    big.signatures = dir + "/bigdb";
    make_directories(big.signatures);
    if (!write_hash_signatures(big.signatures + "/bench.hdb", big_database_signatures, 8) ||
        !copy_tree_files(settings.signatures, big.signatures + "/kro-test.hdb")) {
        std::printf("  could not make the database\n");
        return false;
    }
    BenchBoard big_board(big);
    if (!make_nest(big_board, dir + "/big", 1, 3, "NEST1.ZIP") ||
        !make_nest(big_board, dir + "/big", 20, 3, "NEST20.ZIP")) {
        std::printf("  could not make the uploads\n");
        return false;
    }
    Side one;
    Side twenty;
    for (int round = 0; round < rounds; ++round) {
        time_program(big_board, "NEST1.ZIP", one);
        time_program(big_board, "NEST20.ZIP", twenty);
    }
    const double big_ratio = one.wall_ms() > 0 ? twenty.wall_ms() / one.wall_ms() : 0;
    std::printf("  %zu signatures: 1 nested %.0f ms, 20 nested %.0f ms: x%.2f\n",
                big_database_signatures, one.wall_ms(), twenty.wall_ms(), big_ratio);
    print_rounds("1 nested, full database", one);
    print_rounds("20 nested, full database", twenty);
    print_goal(one.exit_code == 0 && twenty.exit_code == 0 && big_ratio <= 1.5,
               "20 nested archives within x1.5 the wall time of one with a full database (x%.2f)",
               big_ratio);
    return true;
}

} // namespace bench
