// Scanner start-up: SCAN through clamscan, which loads the whole signature
// database on every call, against clamd, which loads it once, with a
// database of a million hash signatures. clamd runs on a configuration and
// socket of our own in the scratch directory and is stopped at the end.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/inputs.h"
#include "bench/measurements.h"
#include "tests/support/test_clamd.h"

namespace bench {

namespace {

constexpr size_t signature_count = 1000000;
constexpr const char* clamdscan_program = "/usr/bin/clamdscan";

struct Timed {
    double median_ms = 0;
    int exit_code = -1;
};

// Each call is timed as the first scan of an upload: SCAN's record of the
// files it judged clean in this upload (the work directory's state
// directory, which the program empties per upload) is removed first.
Timed time_calls(const Launch& spec, int runs) {
    std::vector<double> times;
    Timed timed;
    for (int run = 0; run < runs; ++run) {
        remove_tree(spec.cwd + "/WORK/.kroscan");
        Outcome outcome;
        launch(spec, outcome);
        timed.exit_code = outcome.exit_code;
        times.push_back(ms(outcome.wall_ns));
    }
    timed.median_ms = median(times);
    return timed;
}

} // namespace

bool measure_scanner_start(const Settings& settings, const std::string& scratch) {
    std::printf("\n== 4. Scanner start-up: SCAN of one upload, clamscan against clamd, "
                "%zu hash signatures\n",
                signature_count);
    if (!kro_test::clamd_available()) {
        std::printf("  clamd or clamdscan is not installed (clamav-daemon, clamdscan)\n");
        return false;
    }
    std::string dir = scratch + "/scanner";
    std::string database = dir + "/db";
    make_directories(database);
    make_directories(dir + "/C/WORK");
    if (!write_hash_signatures(database + "/bench.hdb", signature_count, 8) ||
        !copy_tree_files(settings.signatures, database + "/kro-test.hdb")) {
        return false;
    }
    // What the work directory holds after an extraction: a program and a text.
    write_bytes(dir + "/C/WORK/PROGRAM.EXE", exe_bytes(300 * 1024, 1));
    write_bytes(dir + "/C/WORK/README.TXT", filler_bytes(4000, 2));

    Launch scan;
    scan.program = settings.adapters + "/SCAN";
    scan.argv = {"SCAN", "/NOMEM", "/NOPAUSE", "/NOBREAK", "C:\\WORK\\*.*"};
    scan.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "KROSCAN_DRIVE_C=" + dir + "/C",
                        "KROSCAN_CLAMAV_DB=" + database};
    scan.cwd = dir + "/C";
    Timed with_clamscan = time_calls(scan, settings.runs < 3 ? settings.runs : 3);
    std::printf("  SCAN via clamscan (the adapter, KROSCAN_CLAMAV_DB set): %.0f ms per upload, "
                "exit %d\n",
                with_clamscan.median_ms, with_clamscan.exit_code);

    // The same daemon also on loopback TCP, as a clamd on another machine
    // would be reached: the adapter streams the files' bytes to it.
    kro_test::TestClamd clamd(dir);
    kro_test::ClamdSetup setup;
    setup.tcp = true;
    setup.database = database;
    setup.extra = "PidFile " + dir + "/clamd.pid\n";
    setup.lifetime_s = 1800;
    setup.start_limit_s = 300;
    int64_t start = now_ns();
    std::string failed = clamd.start(setup);
    if (!failed.empty()) {
        std::printf("  clamd did not come up: %s\n", failed.c_str());
        return false;
    }
    std::printf("  clamd loaded the database in %.1f s\n", ms(now_ns() - start) / 1000);
    const std::string config = clamd.config();
    const std::string tcp_lines = clamd.tcp_lines();
    const int port = clamd.port();

    // The adapter's own daemon call, with our configuration named.
    Launch daemon_scan = scan;
    daemon_scan.program = clamdscan_program;
    daemon_scan.argv = {"clamdscan",    "--config-file=" + config,   "--fdpass",
                        "--no-summary", dir + "/C/WORK/PROGRAM.EXE", dir + "/C/WORK/README.TXT"};
    Timed with_clamd = time_calls(daemon_scan, settings.runs);
    std::printf("  SCAN via clamd (clamdscan --fdpass, the adapter's daemon call): %.1f ms per "
                "upload, exit %d\n",
                with_clamd.median_ms, with_clamd.exit_code);

    // Both sides must find the test signature, or a figure means nothing.
    std::string eicar_dir = dir + "/C/EICAR";
    make_directories(eicar_dir);
    write_bytes(eicar_dir + "/EICAR.COM",
                "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");
    Launch daemon_eicar = daemon_scan;
    daemon_eicar.argv = {"clamdscan", "--config-file=" + config, "--fdpass", "--no-summary",
                         eicar_dir + "/EICAR.COM"};
    Launch clamscan_eicar = scan;
    clamscan_eicar.argv.back() = "C:\\EICAR\\EICAR.COM";
    Timed daemon_found = time_calls(daemon_eicar, 1);
    Timed clamscan_found = time_calls(clamscan_eicar, 1);
    std::printf("  the test virus: clamd exit %d, clamscan exit %d (1: found)\n",
                daemon_found.exit_code, clamscan_found.exit_code);

    // Does the adapter itself take the daemon when one runs? With no
    // KROSCAN_CLAMD_CONF it reads the board's clamd configuration, then the
    // system's, and never takes a daemon when a database is named.
    // The adapter's own two daemon routes, with the configuration named.
    Launch adapter_local = scan;
    adapter_local.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "KROSCAN_DRIVE_C=" + dir + "/C",
                                 "KROSCAN_CLAMD_CONF=" + config};
    Timed through_local = time_calls(adapter_local, settings.runs);
    std::printf(
        "  SCAN through the daemon's LocalSocket (the adapter, KROSCAN_CLAMD_CONF): %.1f ms "
        "per upload, exit %d\n",
        through_local.median_ms, through_local.exit_code);
    if (port > 0) {
        std::string tcp_config = dir + "/clamd-tcp.conf";
        write_bytes(tcp_config, tcp_lines + "AlertEncrypted yes\nAlertExceedsMax yes\n");
        Launch adapter_tcp = adapter_local;
        adapter_tcp.environment.back() = "KROSCAN_CLAMD_CONF=" + tcp_config;
        Timed through_tcp = time_calls(adapter_tcp, settings.runs);
        std::printf("  SCAN through the daemon on TCP, the bytes streamed (the adapter): %.1f ms "
                    "per upload, exit %d\n",
                    through_tcp.median_ms, through_tcp.exit_code);
    }

    Launch adapter_plain = scan;
    adapter_plain.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "KROSCAN_DRIVE_C=" + dir + "/C"};
    Timed adapter = time_calls(adapter_plain, 1);
    std::printf("  the adapter with clamd running and no KROSCAN_CLAMAV_DB: %.1f ms, exit %d "
                "(%s)\n",
                adapter.median_ms, adapter.exit_code,
                adapter.median_ms < with_clamscan.median_ms / 5 && adapter.exit_code == 0
                    ? "took a daemon"
                    : "did not take this daemon");
    clamd.stop();

    double ratio = with_clamd.median_ms > 0 ? with_clamscan.median_ms / with_clamd.median_ms : 0;
    std::printf("  clamscan / clamd per upload: %.1fx\n", ratio);
    print_goal(ratio >= 10, "the daemon at least 10x cheaper per upload (%.1fx)", ratio);
    return true;
}

} // namespace bench
