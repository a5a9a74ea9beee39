/*
 * Runs outside programs under a time limit shared by all runs of this process. start_time_limit
 * fixes two deadlines, the upload's own and the nearer of that and the tool limit; seconds_left
 * starts them on first use if nobody has. run_tool gives each child what is left of the nearer
 * one, and run_tool_capture wraps it to collect the output through a temporary file.
 */
#include "tools/common/tool_runner.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "platform/dos/run_lock.h"
#include "platform/posix/read_file.h"
#include "protocol/board_settings.h"
#include "protocol/environment.h"
#include "tools/common/upload_clock.h"

namespace tools {

namespace {

// Both on the boot-time clock; 0 before the limit was started.
long long deadline_ms = 0;
long long upload_deadline_ms = 0;

unsigned timeout_from_environment() {
    return static_cast<unsigned>(protocol::whole_number_setting(protocol::tool_timeout_setting));
}

} // namespace

void start_time_limit() {
    start_time_limit(dos::run_lock_descriptor());
}

void start_time_limit(int run_dir_fd) {
    const long long now_ms = boot_clock_ms();
    const long long tool_deadline_ms = now_ms + 1000LL * timeout_from_environment();
    const long long upload_start = upload_start_ms(run_dir_fd, now_ms);
    if (upload_start < 0) {
        fprintf(stderr, "the upload's clock in the work directory cannot be read or kept: "
                        "this adapter's time counts alone\n");
    }
    // With the clock at 100000 ms, a tool limit of 60 s ends at 160000; an upload begun at 40000
    // with 90 s ends at 130000, which becomes the deadline. Without a readable start the upload's
    // time counts from now.
    upload_deadline_ms = (upload_start < 0 ? now_ms : upload_start) + 1000LL * upload_timeout_s();
    deadline_ms = upload_deadline_ms < tool_deadline_ms ? upload_deadline_ms : tool_deadline_ms;
    // Must come after both deadlines are set: with deadline_ms still 0, upload_time_spent would
    // call start_time_limit again.
    if (upload_time_spent()) {
        fprintf(stderr, "the upload's %u seconds (%s) are spent: nothing more is done for it\n",
                upload_timeout_s(), protocol::upload_timeout_variable);
    }
}

unsigned seconds_left() {
    if (deadline_ms == 0) {
        start_time_limit();
    }
    const long long left_ms = deadline_ms - boot_clock_ms();
    if (left_ms <= 0) {
        return 0;
    }
    // Rounded up, so 1 ms left is still 1 second and 0 means only that the time is spent.
    return static_cast<unsigned>((left_ms + 999) / 1000);
}

bool time_spent() {
    return seconds_left() == 0;
}

bool upload_time_spent() {
    if (deadline_ms == 0) {
        start_time_limit();
    }
    // The first test tells whether the upload's limit is the nearer one, so that messages name the
    // right variable.
    return upload_deadline_ms <= deadline_ms && boot_clock_ms() >= upload_deadline_ms;
}

ToolRun run_tool(const char* program, const std::vector<std::string>& args, const ToolIo& io) {
    ToolRun run;
    unsigned left_s = seconds_left();
    if (left_s == 0) {
        fprintf(stderr, "%s not started: the time limit (%s) is spent\n", program,
                upload_time_spent() ? protocol::upload_timeout_variable
                                    : protocol::tool_timeout_variable);
        run.timed_out = true;
        return run;
    }
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.emplace_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    // These pointers lead into `words`, which must neither grow nor go away before run_child
    // returns.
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
    // What this process has buffered goes out first, so that it stands before the child's output.
    fflush(stdout);
    fflush(stderr);
    dos::ChildResult result;
    if (dos::run_child(spec, result) != 0) {
        fprintf(stderr, "cannot start %s\n", program);
        return run;
    }
    run.started = true;
    run.timed_out = result.timed_out;
    // An exit code counts only when the tool ended by itself; after a signal or a timeout it is
    // -1.
    run.exit_code = result.signal == 0 && !result.timed_out ? result.exit_code : -1;
    run.size_limited = result.signal == SIGXFSZ;
    run.stopped = result.stopped;
    if (run.timed_out) {
        fprintf(stderr, "%s ran past the time limit (%s) and was stopped\n", program,
                upload_time_spent() ? protocol::upload_timeout_variable
                                    : protocol::tool_timeout_variable);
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
    // Replaces any stdout the caller set. A file, unlike a pipe, cannot fill up and block the tool
    // while nobody reads.
    with_capture.stdout_fd = fileno(capture);
    ToolRun run = run_tool(program, args, with_capture);
    // Nothing was read or written through the stream: its descriptor is
    // where the tool left it, and is read from the start.
    if (lseek(fileno(capture), 0, SEEK_SET) != 0 || posix::read_all(fileno(capture), out) != 0) {
        perror("tool output");
    }
    fclose(capture);
    return run;
}

} // namespace tools
