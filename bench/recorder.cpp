/*
 * Started under a tool's name, the process appends one tab-separated line about its call to the
 * notes file, then execs the adapter of the same name in its own place. Later read_tool_calls
 * parses those lines and replay_tool_calls launches them in file order, each time first deleting
 * what the note does not list. The two halves share only the line format, so writer and reader
 * must agree on field order and both separators. The KROBENCH_ variables carry the paths from
 * recorder_environment to recorder_main.
 */
#include "bench/recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "protocol/work_state_names.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

constexpr const char* tool_names[] = {"ARJ", "PKZIP", "PKUNZIP", "LHA", "ZOO", "SCAN"};
constexpr char field_end = '\t';
constexpr char name_end = '/'; // never in a host file name
// The work directory's state directory, which the program empties with it.
constexpr const char* state_name = protocol::work_state_name;

std::string base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Where descriptor `fd` leads when it is a file the tool was given; any
// other end (the console, a pipe) is replayed as /dev/null.
std::string target_of(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return "/dev/null";
    }
    // readlink writes no terminator; the call above kept one byte free for it.
    target[length] = '\0';
    struct stat info {};
    // A pipe's link reads like "pipe:[123]" and fails the first test; a terminal has a real path
    // but is no regular file.
    if (target[0] != '/' || stat(target, &info) != 0 || !S_ISREG(info.st_mode)) {
        return "/dev/null";
    }
    return target;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is arbitrary; sorting makes equal directories give equal notes.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> split(const std::string& text, char end) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    // An end mark after the last item adds no empty item: "A/B/" gives A and B, and an empty text
    // gives an empty list.
    while (std::getline(in, item, end)) {
        out.push_back(item);
    }
    return out;
}

// Deletes what the work directory holds beyond `keep`.
void trim_work_dir(const std::string& work_dir, const std::vector<std::string>& keep) {
    std::set<std::string> wanted(keep.begin(), keep.end());
    // files_in has collected all names before the first removal, so deleting does not disturb a
    // running directory walk. A name may be a directory, which goes with its contents.
    for (const std::string& name : files_in(work_dir)) {
        if (wanted.count(name) == 0) {
            std::error_code ec;
            fs::remove_all(work_dir + "/" + name, ec);
        }
    }
}

} // namespace

bool is_recorder_name(const char* argv0) {
    std::string name = base_name(argv0);
    for (const char* tool : tool_names) {
        // The whole name must match, case included: "/x/SCAN" is a tool, "scan" is not.
        if (name == tool) {
            return true;
        }
    }
    return false;
}

[[noreturn]] void recorder_main(int argc, char** argv) {
    const char* notes = std::getenv("KROBENCH_NOTES");
    const char* adapters = std::getenv("KROBENCH_ADAPTERS");
    const char* work_dir = std::getenv("KROBENCH_WORK");
    if (notes == nullptr || adapters == nullptr || work_dir == nullptr) {
        std::fprintf(stderr, "kro-bench: a tool recorder needs its KROBENCH_ settings\n");
        std::_Exit(2);
    }
    std::string name = base_name(argv[0]);
    char cwd[4096] = "";
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        cwd[0] = '\0';
    }
    std::string line = cwd;
    line += field_end;
    line += target_of(0);
    line += field_end;
    line += target_of(1);
    line += field_end;
    // Both listings are taken before the adapter runs, so they show the state the call found, not
    // what it made.
    for (const std::string& file : files_in(work_dir)) {
        line += file;
        line += name_end;
    }
    line += field_end;
    for (const std::string& file : files_in(std::string(work_dir) + "/" + state_name)) {
        line += file;
        line += name_end;
    }
    for (int i = 0; i < argc; ++i) {
        line += field_end;
        line += i == 0 ? name : argv[i];
    }
    line += '\n';
    // O_APPEND puts each line at the current end of the notes, so successive recorders add to one
    // file. A call that cannot be noted in full ends here with status 2, without running its
    // adapter.
    int fd = open(notes, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::_Exit(2);
    }
    close(fd);
    std::string program = std::string(adapters) + "/" + name;
    // On success this does not return: process id, directory, environment and standard descriptors
    // carry over to the adapter.
    execv(program.c_str(), argv);
    std::perror(program.c_str());
    std::_Exit(2);
}

std::vector<std::string> recorder_environment(const std::string& notes, const std::string& adapters,
                                              const std::string& work_dir) {
    return {"KROBENCH_NOTES=" + notes, "KROBENCH_ADAPTERS=" + adapters,
            "KROBENCH_WORK=" + work_dir};
}

std::vector<ToolCall> read_tool_calls(const std::string& notes) {
    std::vector<ToolCall> calls;
    std::ifstream in(notes);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields = split(line, field_end);
        // Five fields precede the arguments, so six is the least a call can have; this also
        // guarantees the argv[0] that the replay uses.
        if (fields.size() < 6) {
            continue;
        }
        ToolCall call;
        call.cwd = fields[0];
        call.stdin_path = fields[1];
        call.stdout_path = fields[2];
        call.work_files = split(fields[3], name_end);
        call.state_files = split(fields[4], name_end);
        call.argv.assign(fields.begin() + 5, fields.end());
        calls.push_back(call);
    }
    return calls;
}

Replay replay_tool_calls(const std::vector<ToolCall>& calls, const std::string& adapters,
                         const std::vector<std::string>& environment, const std::string& work_dir) {
    Replay replay;
    int64_t start = now_ns();
    for (const ToolCall& call : calls) {
        // The state directory is itself an entry of the work directory: if the note lacks it, this
        // call removes it whole and the next one finds nothing to do.
        trim_work_dir(work_dir, call.work_files);
        trim_work_dir(work_dir + "/" + state_name, call.state_files);
        Launch spec;
        spec.program = adapters + "/" + call.argv[0];
        spec.argv = call.argv;
        spec.environment = environment;
        spec.cwd = call.cwd;
        spec.stdin_path = call.stdin_path;
        spec.stdout_path = call.stdout_path;
        Outcome outcome;
        if (!launch(spec, outcome)) {
            ++replay.failures;
        }
        // A launch whose fork failed leaves the outcome at zero and adds nothing here.
        replay.tools_cpu_ns += outcome.total_cpu_ns;
    }
    trim_work_dir(work_dir, {});
    // The wall time covers the deletions between calls as well as the tools.
    replay.wall_ns = now_ns() - start;
    return replay;
}

} // namespace bench
