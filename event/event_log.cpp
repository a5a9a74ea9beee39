#include "event/event_log.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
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
    const int fd = open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    flock(fd, LOCK_EX);
    write_all(fd, line + "\r\n");
    flock(fd, LOCK_UN);
    close(fd);
}

void tell_sysop(const std::string& program, const std::string& line) {
    write_all(STDERR_FILENO, (program.empty() ? "" : program + ": ") + line + "\n");
    tools::syslog_line(line.c_str());
}

void relay_tool_notes(const std::string& notes_path) {
    std::string text;
    if (posix::read_file_start(notes_path, 64 * 1024, text,
                               posix::read_any_file | posix::read_no_follow) != 0) {
        return;
    }
    unlink(notes_path.c_str());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        write_all(STDERR_FILENO, "kro-scan: " + text.substr(start, end - start) + "\n");
        start = end + 1;
    }
}
