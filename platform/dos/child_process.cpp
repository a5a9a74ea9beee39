#include "platform/dos/child_process.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/dos/child_process_internal.h"
#include "platform/dos/errors.h"
#include "platform/pc/video.h"

namespace dos {

int default_output_fd(int& opened_fd) {
    opened_fd = -1;
    if (pc::video_access_enabled()) {
        return console::output_fd();
    }
    opened_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return opened_fd;
}

int run_child(const ChildSpec& spec, ChildResult& result) {
    result = ChildResult{};
    if (spec.host_program == nullptr || spec.argv == nullptr) {
        error = err_invalid;
        return -1;
    }

    int null_in = -1;
    int in_fd = spec.stdin_fd;
    if (in_fd < 0) {
        null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        in_fd = null_in;
    }
    int null_out = -1;
    int out_fd = spec.stdout_fd;
    if (out_fd < 0) {
        out_fd = default_output_fd(null_out);
    }
    int err_fd = spec.stderr_fd >= 0 ? spec.stderr_fd : out_fd;

    auto close_opened = [&] {
        if (null_in >= 0) {
            close(null_in);
        }
        if (null_out >= 0) {
            close(null_out);
        }
    };
    if (in_fd < 0 || out_fd < 0) {
        error = from_host_errno(errno);
        close_opened();
        return -1;
    }

    become_subreaper();
    note_children_before();
    pid_t pid = -1;
    int failure = start_child(spec, in_fd, out_fd, err_fd, pid);
    close_opened();
    if (failure != 0) {
        // ENOMEM and EAGAIN (no process to be had) are DOS's "not enough memory".
        error = from_host_errno(failure);
        return -1;
    }

    // The program runs. Whatever it started in its session goes with it
    // when it ends or runs out of time, so nothing is left running.
    const WaitEnd end = wait_ended(pid, spec);
    const bool in_time = end == WaitEnd::ended;
    take_declarations();
    kill_session(pid);
    drop_declarations();
    if (!in_time) {
        kill(pid, SIGKILL); // in case the session could not be signalled
    }
    int status = 0;
    if (wait_retrying(pid, status) < 0) {
        error = from_host_errno(errno);
        return -1;
    }
    result.timed_out = end == WaitEnd::timed_out;
    result.stopped = end == WaitEnd::stopped;
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return 0;
}

} // namespace dos
