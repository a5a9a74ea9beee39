// Peak memory on large uploads: every adapter command line the program
// runs, on uploads of 300 MB and 1 GB (one large stored member beside a
// read-me and an ad), each adapter's process tree traced for the peak
// resident memory of every process in it. The adapter's own peak and that
// of the Debian tool it runs are told apart; the adapter waits for each
// tool before it goes on, so their sum bounds the tree at any moment.
// The inputs are made in the scratch directory one archive at a time and
// removed after their calls.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "bench/inputs.h"
#include "bench/large_inputs.h"
#include "bench/measurements.h"
#include "bench/tree_memory.h"
#include "protocol/exit_codes.h"

namespace bench {

namespace {

// Decimal megabytes, so that dividing by 1,000,000 gives the round labels 300 MB and 1000 MB. The
// sizes also serve to check the extracted member.
constexpr uint64_t upload_sizes[] = {300000000ULL, 1000000000ULL};
// 65,536 KiB, in the unit of the traced peaks.
constexpr int64_t goal_kib = 64 * 1024;

constexpr const char* big_name = "BIG.DAT";
constexpr const char* readme_name = "README.TXT";
constexpr const char* ad_name = "BBS-AD.TXT";

// One adapter command line as the program builds it, C: the board.
struct Call {
    std::string label;
    std::string tool;
    std::vector<std::string> args;
    std::string stdin_name;    // in C:\, or empty
    std::string stdout_name;   // in C:\WORK, or empty
    bool extracts = false;     // leaves the large member in C:\WORK
    bool empties_work = false; // C:\WORK emptied after it, as after an upload
    // An answer besides 0 that is the work done: SCAN cannot certify a file
    // past the scanner's size limits clean, and says so.
    int also_done = 0;
};

// The calls run in the order listed, on the same upload and work directory, so a call sees what
// the ones before it left.
struct Format {
    std::string name; // the upload's extension
    std::vector<Call> calls;
};

// The order within a format matters. PKUNZIP -o has to fill C:\WORK before SCAN judges it, and the
// directory is emptied only after SCAN. Ad removal stands last because it changes the archive that
// the other calls read.
std::vector<Format> formats() {
    const std::string zip = "C:\\UP\\BIG.ZIP";
    const std::string arj = "C:\\UP\\BIG.ARJ";
    const std::string lzh = "C:\\UP\\BIG.LZH";
    const std::string zoo = "C:\\UP\\BIG.ZOO";
    const std::string arc = "C:\\UP\\BIG.ARC";
    const std::string scan_work = "C:\\WORK\\*.*";
    // After the arguments come the file for standard input, the file for standard output, and the
    // flags `extracts` and `empties_work`. The fields are set by position, so a new field in Call
    // belongs at its end.
    return {
        {"ZIP",
         {
             {"PKUNZIP -t", "PKUNZIP", {"-t", zip}, "", "", false, false},
             {"PKUNZIP -o", "PKUNZIP", {"-o", zip, "C:\\WORK\\"}, "", "", true, false},
             {"SCAN (work directory)",
              "SCAN",
              {"/NOMEM", "/NOPAUSE", "/NOBREAK", scan_work},
              "",
              "",
              false,
              true,
              protocol::scan_uncertified},
             {"PKZIP -kz (stamp)", "PKZIP", {"-kz", zip}, "COMMENT.TXT", "", false, false},
             {"PKZIP -vb (listing)",
              "PKZIP",
              {"-vb", zip, "@C:\\ADS.LST"},
              "",
              "KR-TEMP.LST",
              false,
              true},
             {"PKZIP -kd (ad removal)",
              "PKZIP",
              {"-kd", zip, "@C:\\ADS.LST"},
              "",
              "",
              false,
              false},
         }},
        {"ARJ",
         {
             {"ARJ t", "ARJ", {"T", arj}, "", "", false, false},
             {"ARJ e (extract)", "ARJ", {"e", "-y", arj, "C:\\WORK\\"}, "", "", true, true},
             {"ARJ c (comment)", "ARJ", {"C", "-zC:\\COMMENT.TXT", arj}, "", "", false, false},
             {"ARJ l (listing)", "ARJ", {"l", arj, "!C:\\ADS.LST"}, "", "KR-TEMP.LST", false, true},
             {"ARJ d (ad removal)", "ARJ", {"d", arj, "!C:\\ADS.LST"}, "", "", false, false},
         }},
        {"LZH",
         {
             {"LHA t", "LHA", {"t", lzh}, "", "", false, false},
             {"LHA e (extract)", "LHA", {"e", lzh, "C:\\WORK\\"}, "", "", true, true},
             {"LHA d (ad removal)", "LHA", {"d", lzh}, "ADS.LST", "", false, false},
         }},
        {"ZOO",
         {
             {"ZOO -test", "ZOO", {"-test", zoo}, "", "", false, false},
             {"ZOO -e (extract)", "ZOO", {"-e", zoo, "C:\\WORK\\"}, "", "", true, true},
         }},
        {"ARC",
         {
             {"LHA d on ARC (ad removal)", "LHA", {"d", arc}, "ADS.LST", "", false, false},
         }},
    };
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 0 for a file that is missing, which cannot equal one of the upload sizes.
uint64_t file_size(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

std::string last_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    std::string out;
    // Keeps the last four lines: of ten lines it starts at index 6, and of four or fewer it takes
    // them all. A file that cannot be opened gives an empty text.
    for (size_t i = lines.size() > 4 ? lines.size() - 4 : 0; i < lines.size(); ++i) {
        out += "      " + lines[i] + "\n";
    }
    return out;
}

// The upload of `format` from the member files in `source`.
bool make_upload(const std::string& format, const std::string& source, const std::string& upload) {
    // The ad comes after the large member, so a tool that reads the archive in order has to get
    // past the large one to reach it.
    const std::vector<std::string> names = {readme_name, big_name, ad_name};
    if (format == "ZIP") {
        return make_stored_zip(source, names, upload);
    }
    if (format == "ARJ") {
        return make_stored_arj(source, names, upload);
    }
    // The writers need sizes and CRCs in advance, so the member files are read once here and a
    // second time when they are copied into the archive.
    std::vector<FileMember> members(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (!file_member(names[i], source + "/" + names[i], members[i])) {
            return false;
        }
    }
    if (format == "LZH") {
        return write_stored_lzh(upload, members);
    }
    if (format == "ZOO") {
        return write_stored_zoo(upload, members);
    }
    // A name that matched none of the above is written as ARC, so a new format needs a branch of
    // its own before this line.
    return write_stored_arc(upload, members);
}

double mib(int64_t kib) {
    return static_cast<double>(kib) / 1024.0;
}

} // namespace

// Sets up a small board, then runs the calls of the formats for both upload sizes and prints a
// line for each. The result tells whether the uploads were made and the calls did their work; a
// peak above the goal is printed but does not make it false.
bool measure_adapter_memory(const Settings& settings, const std::string& scratch) {
    std::printf("\n== 7. Peak memory of every adapter on uploads of 300 MB and 1 GB "
                "(one large stored member)\n");
    const std::string dir = scratch + "/memory";
    const std::string board = dir + "/C";
    const std::string source = dir + "/members";
    const std::string errors = dir + "/stderr.txt";
    // Clears what an interrupted run may have left, since old archives would otherwise be added to
    // and old extracted files taken for new ones.
    remove_tree(dir);
    // ADS.LST names the ad for the listing and removal calls, and COMMENT.TXT is the text that the
    // comment calls put on the archive. Both sit at the root of the board's drive C.
    if (!make_directories(board + "/UP") || !make_directories(source) ||
        !write_bytes(board + "/ADS.LST", std::string(ad_name) + "\r\n") ||
        !write_bytes(board + "/COMMENT.TXT", "Checked on the bench board.\r\n") ||
        !write_bytes(source + "/" + readme_name, filler_bytes(2000, 3)) ||
        !write_bytes(source + "/" + ad_name, "Call the other board!\r\n")) {
        std::printf("  could not make the board\n");
        return false;
    }
    Launch base;
    // What the calls have in common. KROSCAN_DRIVE_C maps the C: paths in their arguments to the
    // board directory.
    base.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "KROSCAN_DRIVE_C=" + board,
                        "KROSCAN_CLAMAV_DB=" + settings.signatures,
                        // A gigabyte on a loaded machine: no time limit may cut a call short.
                        "KROSCAN_TOOL_TIMEOUT=3600", "KROSCAN_UPLOAD_TIMEOUT=7200",
                        "TMPDIR=" + scratch};
    base.cwd = board;
    base.stderr_path = errors;
    std::printf("  MiB of resident memory at its peak; the tool is the Debian program with the "
                "largest peak in the adapter's tree\n");
    std::printf("  %-27s %7s %10s %10s %-10s %10s %12s %5s\n", "adapter", "upload", "adapter",
                "tool", "(which)", "sum", "tree wait4", "exit");
    bool all_within = true;
    bool all_ran = true;
    int64_t largest = 0;
    for (uint64_t size : upload_sizes) {
        char size_label[32];
        std::snprintf(size_label, sizeof size_label, "%llu MB",
                      static_cast<unsigned long long>(size / 1000000));
        // Written once per size and shared by the formats. During an extraction the disk holds
        // this file, the upload and the extracted copy, so the 1 GB round needs 3 GB before any
        // temporary files of the tools.
        if (!write_large_file(source + "/" + big_name, size, 7)) {
            std::printf("  could not write the %s member\n", size_label);
            return false;
        }
        for (const Format& format : formats()) {
            const std::string upload = board + "/UP/BIG." + format.name;
            // Starts the format with an empty work directory, so that a large member extracted
            // from an earlier upload cannot pass for this one's.
            remove_tree(board + "/WORK");
            make_directories(board + "/WORK");
            if (!make_upload(format.name, source, upload)) {
                std::printf("  could not make the %s %s upload\n", size_label, format.name.c_str());
                // One upload that cannot be made costs only its own lines. The other formats are
                // still measured, and the result is false.
                all_ran = false;
                continue;
            }
            for (const Call& call : format.calls) {
                // A fresh copy for the call, so that the input and output files of one call do not
                // carry over to the next.
                Launch spec = base;
                spec.program = settings.adapters + "/" + call.tool;
                spec.argv = {call.tool};
                spec.argv.insert(spec.argv.end(), call.args.begin(), call.args.end());
                if (!call.stdin_name.empty()) {
                    spec.stdin_path = board + "/" + call.stdin_name;
                }
                if (!call.stdout_name.empty()) {
                    // The listing lands in C:\WORK, which is why the calls that write one also
                    // have `empties_work` set.
                    spec.stdout_path = board + "/WORK/" + call.stdout_name;
                }
                // Emptied first, so that the lines printed after a failure are not those of an
                // earlier call.
                write_bytes(errors, "");
                TreeMemory memory;
                if (!launch_measuring_memory(spec, memory)) {
                    std::printf("  %-27s %7s: could not be started and traced\n",
                                call.label.c_str(), size_label);
                    all_ran = false;
                    continue;
                }
                // The largest peak on each side, not a sum over its processes. Adapter processes
                // of 9 and 4 MiB with tools of 30 and 12 MiB give 9 and 30, printed with the sum
                // 39.
                int64_t own = 0;
                int64_t tool = 0;
                std::string tool_name = "-";
                for (const ProcessPeak& process : memory.processes) {
                    // rfind from position 0 tests just the start of the path: a program in the
                    // adapters directory counts as the adapter, anything else in the tree as a
                    // tool.
                    if (process.program.rfind(settings.adapters + "/", 0) == 0) {
                        own = process.peak_kib > own ? process.peak_kib : own;
                    } else if (process.peak_kib > tool) {
                        tool = process.peak_kib;
                        tool_name = base_name(process.program);
                    }
                }
                // `also_done` is 0 unless the call sets it, so for most calls 0 is the one good
                // answer.
                bool whole = memory.exit_code == 0 || memory.exit_code == call.also_done;
                // Looks for the large member at its full size even when the exit code is good.
                // This has to come before the work directory is emptied below.
                if (call.extracts && file_size(board + "/WORK/" + big_name) != size) {
                    whole = false; // a figure of an extraction that did not happen means nothing
                }
                std::printf("  %-27s %7s %10.1f %10.1f %-10s %10.1f %12.1f %5d%s\n",
                            call.label.c_str(), size_label, mib(own), mib(tool), tool_name.c_str(),
                            mib(own + tool), mib(memory.tree_maxrss_kib), memory.exit_code,
                            whole ? "" : "  (did not do its work)");
                if (!whole) {
                    std::printf("%s", last_lines(errors).c_str());
                    all_ran = false;
                }
                largest = own + tool > largest ? own + tool : largest;
                // The bound is inclusive: a sum of exactly 65,536 KiB is still within the goal.
                all_within = all_within && own + tool <= goal_kib;
                if (call.empties_work) {
                    remove_tree(board + "/WORK");
                    make_directories(board + "/WORK");
                }
            }
            // Gives the space back before the next format's upload is made, as two uploads of 1 GB
            // are not needed at once.
            remove_tree(upload);
        }
        remove_tree(source + "/" + big_name);
    }
    remove_tree(dir);
    std::printf("  SCAN answers %d (uncertified) for the large member: it is past the "
                "scanner's file size limit, so nothing can certify it clean\n",
                protocol::scan_uncertified);
    // The goal also needs all calls to have done their work, because a call that stopped early
    // would show a small peak that proves nothing.
    print_goal(all_ran && all_within,
               "every adapter within 64 MiB, its own and its tool's peaks together, whatever "
               "the upload's size (largest %.1f MiB)",
               mib(largest));
    return all_ran;
}

} // namespace bench
