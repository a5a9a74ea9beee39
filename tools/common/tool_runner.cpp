#include "tools/common/tool_runner.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "platform/dos/child_process.h"

namespace tools {

namespace {

constexpr unsigned default_timeout_s = 300;

time_t deadline = 0;

unsigned timeout_from_environment() {
    const char* text = getenv("KROSCAN_TOOL_TIMEOUT");
    if (text == nullptr || *text == '\0') {
        return default_timeout_s;
    }
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 86400UL * 7) {
        return default_timeout_s;
    }
    return static_cast<unsigned>(value);
}

} // namespace

void start_time_limit() {
    deadline = time(nullptr) + static_cast<time_t>(timeout_from_environment());
}

unsigned seconds_left() {
    if (deadline == 0) {
        start_time_limit();
    }
    time_t now = time(nullptr);
    if (now >= deadline) {
        return 0;
    }
    return static_cast<unsigned>(deadline - now);
}

bool time_spent() {
    return seconds_left() == 0;
}

ToolRun run_tool(const char* program, const std::vector<std::string>& args, const ToolIo& io) {
    ToolRun run;
    unsigned left_s = seconds_left();
    if (left_s == 0) {
        run.timed_out = true;
        return run;
    }
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.emplace_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    dos::ChildSpec spec;
    spec.host_program = program;
    spec.argv = argv.data();
    spec.stdin_fd = io.stdin_fd;
    spec.stdout_fd = io.stdout_fd >= 0 ? io.stdout_fd : STDOUT_FILENO;
    spec.stderr_fd = io.stderr_fd >= 0 ? io.stderr_fd : STDERR_FILENO;
    spec.cwd = io.cwd;
    spec.timeout_s = left_s;
    spec.max_file_bytes = io.max_file_bytes;
    spec.keep_going = io.keep_going;
    spec.keep_going_context = io.keep_going_context;
    fflush(stdout);
    fflush(stderr);
    dos::ChildResult result;
    if (dos::run_child(spec, result) != 0) {
        fprintf(stderr, "cannot start %s\n", program);
        return run;
    }
    run.started = true;
    run.timed_out = result.timed_out;
    run.exit_code = result.signal == 0 && !result.timed_out ? result.exit_code : -1;
    run.size_limited = result.signal == SIGXFSZ;
    run.stopped = result.stopped;
    if (run.timed_out) {
        fprintf(stderr, "%s ran past the time limit and was stopped\n", program);
    }
    return run;
}

ToolRun run_tool_capture(const char* program, const std::vector<std::string>& args,
                         std::string& out, const ToolIo& io) {
    out.clear();
    FILE* capture = tmpfile();
    if (capture == nullptr) {
        perror("temporary file");
        return ToolRun{};
    }
    ToolIo with_capture = io;
    with_capture.stdout_fd = fileno(capture);
    ToolRun run = run_tool(program, args, with_capture);
    rewind(capture);
    char buffer[8192];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, capture)) > 0) {
        out.append(buffer, got);
    }
    fclose(capture);
    return run;
}

} // namespace tools
