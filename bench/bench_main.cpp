// kro-bench: what KRO-SCAN costs beyond the tools it runs, and how that
// cost grows. Started under a tool's name it is the tool-call recorder.
//
//   kro-bench --program PATH --tools DIR --signatures FILE --scratch DIR
//             [--runs N] [--only 1234567] [--no-callgrind] [--no-strace]

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "bench/measurements.h"
#include "bench/recorder.h"

namespace bench {

// The format takes printf arguments and needs no newline of its own, as one is added after it.
void print_goal(bool met, const char* format, ...) {
    std::printf("  [%s] ", met ? "met" : "NOT met");
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}

} // namespace bench

namespace {

int usage() {
    std::fprintf(stderr, "usage: kro-bench --program PATH --tools DIR --signatures FILE "
                         "--scratch DIR [--runs N] [--only 1234567] [--no-callgrind] "
                         "[--no-strace]\n");
    return 2;
}

// Asks the kernel for the path instead of using argv[0], which may be relative or a bare name; the
// recorder links are made in other directories and need a path that holds there. readlink writes
// no terminator, so one byte is kept back for it. Returns an empty string on failure.
std::string self_path() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return {};
    }
    path[length] = '\0';
    return path;
}

} // namespace

int main(int argc, char** argv) {
    // This must come before the options are read: a recorder is started with a tool's arguments,
    // which the loop below would turn away with the usage text.
    if (argc > 0 && bench::is_recorder_name(argv[0])) {
        bench::recorder_main(argc, argv);
    }
    bench::Settings settings;
    std::string scratch;
    std::string only = "1234567";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last without its value matches none of the branches that need one, and
        // so ends in usage.
        bool has_value = i + 1 < argc;
        if (arg == "--program" && has_value) {
            settings.program = argv[++i];
        } else if (arg == "--tools" && has_value) {
            settings.adapters = argv[++i];
        } else if (arg == "--signatures" && has_value) {
            settings.signatures = argv[++i];
        } else if (arg == "--scratch" && has_value) {
            scratch = argv[++i];
        } else if (arg == "--runs" && has_value) {
            settings.runs = std::atoi(argv[++i]);
        } else if (arg == "--only" && has_value) {
            only = argv[++i];
        } else if (arg == "--no-callgrind") {
            settings.callgrind = false;
        } else if (arg == "--no-strace") {
            settings.strace = false;
        } else {
            return usage();
        }
    }
    // atoi gives 0 for a word that is no number, so "--runs abc" is refused here by the same test
    // as "--runs 0".
    if (settings.program.empty() || settings.adapters.empty() || settings.signatures.empty() ||
        scratch.empty() || settings.runs < 1) {
        return usage();
    }
    // The board runs in its own directory: every path given must hold there.
    for (std::string* path :
         {&settings.program, &settings.adapters, &settings.signatures, &scratch}) {
        // realpath also fails for a path that does not exist, so a mistyped one stops the program
        // before any board is built. Given a null buffer it allocates the result, which is freed
        // below.
        char* full = realpath(path->c_str(), nullptr);
        if (full == nullptr) {
            std::perror(path->c_str());
            return 2;
        }
        *path = full;
        std::free(full);
    }
    settings.self = self_path();
    // The boards of the test support are made below TMPDIR.
    setenv("TMPDIR", scratch.c_str(), 1);
    // Line buffering lets each result appear as it is printed, even when the output goes to a pipe
    // or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    bool ok = true;
    if (only.find('1') != std::string::npos) {
        // The measurement stands to the left of && so that it runs even when an earlier one has
        // failed. With "--only 25" just the second and fifth run, in this fixed order whatever the
        // order of the digits.
        ok = bench::measure_upload_overhead(settings, scratch) && ok;
    }
    if (only.find('2') != std::string::npos) {
        ok = bench::measure_growth(settings, scratch) && ok;
    }
    if (only.find('3') != std::string::npos) {
        ok = bench::measure_caller_output(settings, scratch) && ok;
    }
    if (only.find('4') != std::string::npos) {
        ok = bench::measure_scanner_start(settings, scratch) && ok;
    }
    if (only.find('5') != std::string::npos) {
        ok = bench::measure_nested_scans(settings, scratch) && ok;
    }
    if (only.find('6') != std::string::npos) {
        ok = bench::measure_tcp_scans(settings, scratch) && ok;
    }
    if (only.find('7') != std::string::npos) {
        ok = bench::measure_adapter_memory(settings, scratch) && ok;
    }
    // 1 means that a measurement returned false; 2 is kept for a wrong command line or path.
    return ok ? 0 : 1;
}
