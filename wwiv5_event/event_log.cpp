/*
 * Carries the event's messages to the sysop's log file, to standard error and to the system log.
 * All of them are best effort: a file that cannot be opened or written is passed over without a
 * result, so reporting never changes what happens to the upload.
 */
#include "wwiv5_event/event_log.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tools/common/sysop_notice.h"

namespace {

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted.
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put <= 0) {
            return;
        }
        done += static_cast<size_t>(put);
    }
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
    // Held over the whole of write_all, since one line may need several writes.
    flock(fd, LOCK_EX);
    write_all(fd, line + "\r\n");
    flock(fd, LOCK_UN);
    close(fd);
}

void tell_sysop(const std::string& line) {
    write_all(STDERR_FILENO, "kro-wwiv5-event: " + line + "\n");
    tools::syslog_line(line.c_str());
}

void relay_tool_notes(const std::string& notes_path) {
    const int fd = open(notes_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return;
    }
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while (text.size() < 64 * 1024 && (got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    // Removed once read, so the same notes are not relayed again.
    unlink(notes_path.c_str());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // A last line without LF is still relayed; start then passes the end and the loop
            // stops.
            end = text.size();
        }
        write_all(STDERR_FILENO, "kro-scan: " + text.substr(start, end - start) + "\n");
        start = end + 1;
    }
}
