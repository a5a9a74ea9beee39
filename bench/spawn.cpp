/*
 * Runs one program to its end and measures it. launch builds the exec arrays, forks, and lets the
 * child go through exec_launch, while the parent waits in two steps: first for the exit without
 * reaping, to read the child's own CPU time from /proc, then with wait4 for the total. Set-up and
 * exec failures come back only as exit statuses 126 and 127.
 */
#include "bench/spawn.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/read_file.h"

extern char** environ;

namespace bench {

namespace {

int64_t timeval_ns(const timeval& tv) {
    return static_cast<int64_t>(tv.tv_sec) * 1000000000LL + static_cast<int64_t>(tv.tv_usec) * 1000;
}

// The first field of /proc/PID/schedstat: nanoseconds the task has run on
// a CPU. Read while the child is a zombie, it is the child's own time, with
// nothing of its children in it.
int64_t scheduler_run_time(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return -1;
    }
    // -1 marks an unreadable time, which launch tells apart from a real 0.
    long long run = -1;
    if (std::fscanf(file, "%lld", &run) != 1) {
        run = -1;
    }
    std::fclose(file);
    return run;
}

} // namespace

[[noreturn]] void exec_launch(const Launch& spec, char* const argv[], char* const envp[]) {
    // The files are opened before the chdir below, so relative paths in the spec count from the
    // parent's directory. The close-on-exec originals vanish at the exec; the dup2 copies stay
    // open.
    int in = open(spec.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
    int out_flags = O_WRONLY | O_CREAT | O_CLOEXEC | (spec.stdout_append ? O_APPEND : O_TRUNC);
    int out = open(spec.stdout_path.c_str(), out_flags, 0644);
    int err = open(spec.stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0) {
        _exit(126);
    }
    int extra = -1;
    if (spec.pass_fd >= 0) {
        // A number of 10 or more keeps the descriptor clear of the dup2 calls onto 0 to 2. It also
        // means that even a pass_fd of 3 is really duplicated onto 3, which clears close-on-exec
        // there.
        extra = fcntl(spec.pass_fd, F_DUPFD_CLOEXEC, 10);
    }
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(126);
    }
    if (extra >= 0 && dup2(extra, 3) < 0) {
        _exit(126);
    }
    if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) {
        _exit(126);
    }
    execve(spec.program.c_str(), argv, envp);
    _exit(127);
}

std::vector<char*> exec_words(const std::vector<std::string>& words) {
    std::vector<char*> pointers;
    // One more than the words, for the closing null.
    pointers.reserve(words.size() + 1);
    for (const std::string& word : words) {
        pointers.push_back(const_cast<char*>(word.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::string whole_file(const std::string& path) {
    std::string bytes;
    posix::read_whole_file(path, bytes);
    return bytes;
}

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::vector<std::string> own_environment() {
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        out.emplace_back(*entry);
    }
    return out;
}

bool launch(const Launch& spec, Outcome& outcome) {
    outcome = Outcome{};
    std::vector<char*> argv = exec_words(spec.argv);
    std::vector<char*> envp = exec_words(spec.environment);

    int64_t start = now_ns();
    pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        exec_launch(spec, argv.data(), envp.data());
    }
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie, so its /proc entry still exists for the next read;
    // reaping it here would lose the own time.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    outcome.wall_ns = now_ns() - start;
    outcome.own_cpu_ns = scheduler_run_time(pid);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    outcome.total_cpu_ns = timeval_ns(usage.ru_utime) + timeval_ns(usage.ru_stime);
    // With 5 ms in total and 2 ms of its own, 3 ms fall to the children; without an own time the
    // share is given as 0.
    outcome.children_cpu_ns =
        outcome.own_cpu_ns >= 0 ? outcome.total_cpu_ns - outcome.own_cpu_ns : 0;
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A program killed by a signal has exit code -1 and still counts as started.
    return outcome.exit_code != 126 && outcome.exit_code != 127;
}

} // namespace bench
