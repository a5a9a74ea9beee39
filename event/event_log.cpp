/*
 * Carries the event's messages to the sysop's log file, standard error and the system log.
 * tell_sysop_lines sends each line through append_sysop_log and then tell_sysop, while
 * relay_tool_notes writes to standard error alone and collects virus names for its caller. No
 * function here reports a failure to its caller.
 */
#include "event/event_log.h"

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "protocol/scan_finding.h"
#include "tools/common/sysop_notice.h"

namespace {

// What cannot be written is lost: the event has nowhere else to say it.
void write_all(int fd, const std::string& text) {
    (void)posix::write_all(fd, text);
}

} // namespace

void append_sysop_log(const std::string& log_path, const std::string& line) {
    if (log_path.empty()) {
        return;
    }
    const int fd = open(log_path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // Held from the look at the last byte to the end of the append, so that another node's locked
    // append cannot land between them.
    flock(fd, LOCK_EX);
    // The board may have left a line of its own unended (WWIV writes a
    // caller's commands as they come): the event's line starts on its own.
    struct stat info {};
    char last = '\n';
    // An empty file counts as ended, and so does one whose last byte cannot be read; a log ending
    // in "abc" gets a CR LF first.
    if (fstat(fd, &info) == 0 && info.st_size > 0 && pread(fd, &last, 1, info.st_size - 1) != 1) {
        last = '\n';
    }
    write_all(fd, (last == '\n' ? "" : "\r\n") + line + "\r\n");
    flock(fd, LOCK_UN);
    close(fd);
}

void tell_sysop(const std::string& program, const std::string& line) {
    write_all(STDERR_FILENO, (program.empty() ? "" : program + ": ") + line + "\n");
    tools::syslog_line(line.c_str());
}

void tell_sysop_lines(const std::string& program, const std::string& log_path,
                      const std::string& node, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        append_sysop_log(log_path, "(*) " + line);
        tell_sysop(program, node + ": " + line);
    }
}

void relay_tool_notes(const std::string& notes_path, std::vector<std::string>& viruses) {
    std::string text;
    if (posix::read_file_start(notes_path, 64 * 1024, text,
                               posix::read_any_file | posix::read_no_follow) != 0) {
        return;
    }
    // The text is in memory by now, and a later run must not relay it again.
    unlink(notes_path.c_str());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        write_all(STDERR_FILENO, "kro-scan: " + line + "\n");
        std::string name;
        if (protocol::read_scan_finding(line, name) &&
            std::find(viruses.begin(), viruses.end(), name) == viruses.end()) {
            viruses.push_back(name);
        }
        // After an unended last line this is one past the size, which ends the loop too: for
        // "a\nb", size 3, start goes 0, 2, 4.
        start = end + 1;
    }
}
