/*
 * Runs a program under ptrace and collects one memory peak per process of its tree. The child asks
 * to be traced and stops itself; the parent sets the options, resumes it and then loops over wait4
 * until no task is left. Each stop is sorted into an exit to be noted, a tracing event to be
 * passed over or a real signal to be delivered, and the task is then resumed. Exit, wall time and
 * ru_maxrss come from the root's own end, which may precede that of its descendants.
 */
#include "bench/tree_memory.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

struct ExitNote {
    // The -1 values stay when /proc could not be read or lacked the line.
    pid_t tgid = -1;
    int64_t peak_kib = -1;
    std::string program;
};

// What /proc says of a task stopped at its exit: its process, the process's
// high-water mark and the program it runs.
ExitNote note_exit(pid_t pid) {
    ExitNote note;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    if (std::FILE* status = std::fopen(path, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            long long value = 0;
            if (std::sscanf(line, "Tgid: %lld", &value) == 1) {
                note.tgid = static_cast<pid_t>(value);
            } else if (std::sscanf(line, "VmHWM: %lld kB", &value) == 1) {
                note.peak_kib = value;
            }
        }
        std::fclose(status);
    }
    std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
    char target[4096];
    ssize_t length = readlink(path, target, sizeof target - 1);
    if (length > 0) {
        note.program.assign(target, static_cast<size_t>(length));
    }
    return note;
}

} // namespace

bool launch_measuring_memory(const Launch& spec, TreeMemory& memory) {
    memory = TreeMemory{};
    // Built before the fork, so the child finds the arrays ready in its copy of the memory.
    std::vector<char*> argv = exec_words(spec.argv);
    std::vector<char*> envp = exec_words(spec.environment);

    const int64_t start = now_ns();
    const pid_t root = fork();
    if (root < 0) {
        return false;
    }
    if (root == 0) {
        // Stopped until the tracer has set its options, so that nothing the
        // program starts escapes them.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(126);
        }
        raise(SIGSTOP);
        exec_launch(spec, argv.data(), envp.data());
    }
    int status = 0;
    // A child that could not be traced exits with 126 instead of stopping, and is already reaped
    // by this wait.
    if (waitpid(root, &status, 0) != root || !WIFSTOPPED(status)) {
        return false;
    }
    // The fork, vfork and clone options attach new tasks by themselves. TRACEEXEC turns the plain
    // SIGTRAP after an exec into an event, which the loop below does not deliver. EXITKILL ends
    // the tree if the bench dies.
    const long options = PTRACE_O_TRACEEXIT | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                         PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, root, nullptr, reinterpret_cast<void*>(options)) != 0 ||
        ptrace(PTRACE_CONT, root, nullptr, nullptr) != 0) {
        kill(root, SIGKILL);
        waitpid(root, &status, 0);
        return false;
    }
    // The root is entered at once because its first stop was consumed above.
    std::set<pid_t> started = {root}; // tasks whose first stop has been seen
    // Maps a process id to its index in memory.processes.
    std::map<pid_t, size_t> by_process;
    bool root_ended = false;
    for (;;) {
        rusage usage{};
        // __WALL also waits for clone children, such as threads, that do not report their end with
        // SIGCHLD.
        const pid_t pid = wait4(-1, &status, __WALL, &usage);
        if (pid < 0) {
            if (errno == EINTR) {
                continue;
            }
            break; // ECHILD: every task of the tree has gone
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == root) {
                root_ended = true;
                memory.wall_ns = now_ns() - start;
                memory.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                memory.tree_maxrss_kib = usage.ru_maxrss;
            }
            // The loop goes on after the root's end, since descendants may still run and need
            // resuming at their stops.
            continue;
        }
        if (!WIFSTOPPED(status)) {
            continue;
        }
        const int signal = WSTOPSIG(status);
        // For a ptrace event the kernel puts its number above bit 15 of the status; an ordinary
        // signal stop leaves 0 there.
        const int event = status >> 16;
        int deliver = 0;
        if (signal == SIGTRAP && event == PTRACE_EVENT_EXIT) {
            const ExitNote note = note_exit(pid);
            const pid_t process = note.tgid > 0 ? note.tgid : pid;
            // Threads stop at their exits one by one but share a process id. If tasks 200 and 201
            // of process 200 report 900 and 1000 KiB, one entry remains, with 1000.
            auto [entry, added] = by_process.try_emplace(process, memory.processes.size());
            if (added) {
                memory.processes.push_back({note.program, note.peak_kib});
            } else if (note.peak_kib > memory.processes[entry->second].peak_kib) {
                memory.processes[entry->second].peak_kib = note.peak_kib;
            }
        } else if (signal == SIGTRAP && event != 0) {
            // A fork, vfork, clone or exec: nothing to note.
        } else if (signal == SIGSTOP && started.insert(pid).second) {
            // A new task's first stop, which tracing gave it.
        } else {
            deliver = signal; // the task's own signal, handed on
        }
        // A signal of 0 resumes the task without delivering anything; without this call it would
        // stay stopped and the loop would never see its end.
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    return root_ended && memory.exit_code != 126 && memory.exit_code != 127;
}

} // namespace bench
