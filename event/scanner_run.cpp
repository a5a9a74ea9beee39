#include "event/scanner_run.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>

#include "archive/tool_commands.h"
#include "platform/dos/child_process.h"
#include "protocol/board_settings.h"
#include "protocol/scanner_home.h"

namespace {

int open_or_none(int fd) {
    return fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

} // namespace

unsigned event_timeout_s() {
    return static_cast<unsigned>(protocol::whole_number_setting(protocol::event_timeout_setting));
}

namespace {

// Starts `name` of the scanner's home with `words` after it and waits.
ScanEnd run_in_home(const ScannerStart& start, const std::string& name,
                    std::vector<std::string> words) {
    const std::string program = start.home + "/" + name;
    std::string zero = name;
    std::vector<char*> argv = {zero.data()};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    dos::ChildSpec spec;
    spec.host_program = program.c_str();
    spec.argv = argv.data();
    spec.stdin_fd = start.caller_fd;
    // The console of the child is the board's own output, as the event's is.
    spec.stdout_fd = open_or_none(1);
    spec.stderr_fd = open_or_none(2);
    spec.cwd = start.home.c_str();
    spec.timeout_s = start.timeout_s;
    dos::ChildResult result;
    ScanEnd end;
    if (dos::run_child(spec, result) != 0) {
        return end;
    }
    end.started = true;
    end.timed_out = result.timed_out;
    end.signal = result.signal;
    end.exit_code = result.signal == 0 ? result.exit_code : -1;
    return end;
}

} // namespace

ScanEnd run_scanner(const ScannerStart& start) {
    return run_in_home(start, protocol::program_file_name, {start.argument});
}

ScanEnd run_file_scan(const ScannerStart& start) {
    // The row's words after the tool's name, each "%s" of it taken by the
    // upload whole: the name the event was given stays one word whatever
    // it holds.
    const ToolCommand* command = tool_command(ToolRow::scan_file);
    const std::string format = command->format;
    std::vector<std::string> words;
    for (size_t at = format.find(' '); at != std::string::npos;) {
        const size_t next = format.find(' ', at + 1);
        std::string word = format.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        words.push_back(word == "%s" ? start.argument : word);
        at = next;
    }
    return run_in_home(start, command->tool, words);
}
