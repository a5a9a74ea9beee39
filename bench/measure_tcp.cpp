// SCAN of many small files through a clamd on TCP: the files' bytes are
// streamed to the daemon, all of one call in one session on one
// connection. 1,000 files of a work directory, each call as the first scan
// of an upload. SCAN no longer has its old way, a connection per file, so
// the bench's own client streams the same files that way, and in one
// session, to show what the connections cost.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/inputs.h"
#include "bench/instream_client.h"
#include "bench/measurements.h"
#include "tests/support/test_clamd.h"

namespace bench {

namespace {

constexpr size_t file_count = 1000;

} // namespace

bool measure_tcp_scans(const Settings& settings, const std::string& scratch) {
    std::printf("\n== 6. SCAN over TCP: %zu small files to a clamd on loopback\n", file_count);
    if (!kro_test::clamd_available()) {
        std::printf("  clamd or clamdscan is not installed (clamav-daemon, clamdscan)\n");
        return false;
    }
    const std::string dir = scratch + "/tcp";
    make_directories(dir + "/C/WORK");
    std::vector<std::string> paths;
    for (size_t i = 0; i < file_count; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "/C/WORK/F%04zu.TXT", i);
        write_bytes(dir + name, filler_bytes(500, i));
        paths.push_back(dir + name);
    }
    make_directories(dir + "/DB");
    copy_tree_files(settings.signatures, dir + "/DB/kro-test.hdb");
    kro_test::TestClamd clamd(dir);
    kro_test::ClamdSetup setup;
    setup.local = false;
    setup.tcp = true;
    setup.database = dir + "/DB";
    setup.extra = "PidFile " + dir + "/clamd.pid\n";
    setup.lifetime_s = 900;
    const std::string failed = clamd.start(setup);
    if (!failed.empty()) {
        std::printf("  clamd did not come up: %s\n", failed.c_str());
        return false;
    }
    // The board's copy of the daemon's configuration, as SCAN reads it.
    write_bytes(dir + "/board.conf",
                clamd.tcp_lines() + "AlertEncrypted yes\nAlertExceedsMax yes\n");
    Launch scan;
    scan.program = settings.adapters + "/SCAN";
    scan.argv = {"SCAN", "/NOMEM", "/NOPAUSE", "/NOBREAK", "C:\\WORK\\*.*"};
    scan.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "KROSCAN_DRIVE_C=" + dir + "/C",
                        "KROSCAN_CLAMD_CONF=" + dir + "/board.conf"};
    scan.cwd = dir + "/C";
    std::vector<double> times;
    std::vector<double> per_connection;
    std::vector<double> one_session;
    StreamTally fresh;
    StreamTally session;
    int exit_code = -1;
    // The three alternate, so that a slow moment of the machine falls on all.
    for (int run = 0; run < settings.runs; ++run) {
        remove_tree(dir + "/C/WORK/.kroscan"); // each call the upload's first
        Outcome outcome;
        launch(scan, outcome);
        exit_code = outcome.exit_code;
        times.push_back(ms(outcome.wall_ns));
        int64_t start = now_ns();
        fresh = instream_per_connection(clamd.port(), paths);
        per_connection.push_back(ms(now_ns() - start));
        start = now_ns();
        session = instream_one_session(clamd.port(), paths);
        one_session.push_back(ms(now_ns() - start));
    }
    clamd.stop();
    const double wall = median(times);
    const double before = median(per_connection);
    const double after = median(one_session);
    const double files = static_cast<double>(file_count);
    std::printf("  after:  SCAN of %zu files, one session (IDSESSION, 16 requests ahead): "
                "%.1f ms (%.3f ms a file), exit %d, median of %d\n",
                file_count, wall, wall / files, exit_code, settings.runs);
    std::printf("  before: a fresh connection per file (INSTREAM each; the bench's client, SCAN "
                "no longer does it): %.1f ms (%.3f ms a file), %zu of %zu judged clean\n",
                before, before / files, fresh.clean, file_count);
    std::printf("  the bench's client in one session, one file after another: %.1f ms "
                "(%.3f ms a file), %zu of %zu judged clean\n",
                after, after / files, session.clean, file_count);
    std::printf("  a connection per file / one session (the bench's client): x%.2f; a "
                "connection per file / SCAN: x%.2f\n",
                after > 0 ? before / after : 0, wall > 0 ? before / wall : 0);
    return exit_code == 0 && fresh.clean == file_count && session.clean == file_count;
}

} // namespace bench
