// The report of the run in the BBS's sysop log of the day.

#include "output/report_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "session/session_file.h"

int16_t log_handle = 0;

namespace {

constexpr unsigned line_buffer_size = 92; // one piece of 91 characters as a rule
constexpr char ctrl_z = 26;               // end-of-file mark some editors leave

// Whether the log is open; kept beside the handle so that a host that gives
// out descriptor 0 cannot make the log look closed.
bool log_is_open = false;
// The trailing Ctrl-Z is looked for once, by the first write of the run.
bool ctrl_z_checked = false;

// Another node holds the log's lock only for one write. A program that
// keeps it locked must not stop the run nor lose the report: after about
// a second the piece is written without the lock, and while the lock stays
// held the later pieces wait only a little. That little still outlasts
// any node's own hold, so a piece goes unlocked only while a foreign
// program holds the lock, when no node can be taking a Ctrl-Z away.
constexpr int lock_attempts = 1000;
constexpr int lock_attempts_while_held = 50;
constexpr unsigned lock_retry_ms = 1;
bool lock_held_elsewhere = false;

enum class LogLock { taken, none_to_take, held_elsewhere };

LogLock lock_log(int handle) {
    int attempts = lock_held_elsewhere ? lock_attempts_while_held : lock_attempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            dos::delay(lock_retry_ms);
        }
        if (dos::try_lock_exclusive(handle) == 0) {
            lock_held_elsewhere = false;
            return LogLock::taken;
        }
        if (dos::error != dos::err_access) {
            return LogLock::none_to_take; // a file that takes no lock at all
        }
    }
    lock_held_elsewhere = true;
    return LogLock::held_elsewhere;
}

// When the last byte of the file is a Ctrl-Z, cuts it off, so that the
// coming piece takes its place. Only under the lock: a cut made while
// another node appends could take that node's piece with it.
void cut_trailing_ctrl_z(int handle) {
    const int32_t end = dos::filelength(handle);
    if (end <= 0 || dos::lseek(handle, end - 1, dos::seek_set) != end - 1) {
        return;
    }
    char last = 0;
    if (dos::read(handle, &last, 1) == 1 && last == ctrl_z) {
        dos::chsize(handle, end - 1);
    }
}

// The log is open for appending, so every write lands at the end of the
// file as it is at that moment, whole, whoever else writes it: lock or no
// lock, no node's piece can overwrite another's.
int append_piece(const char* text, unsigned length) {
    int handle = log_handle;
    const LogLock lock = lock_log(handle);
    if (!ctrl_z_checked) {
        ctrl_z_checked = true;
        if (lock != LogLock::held_elsewhere) {
            cut_trailing_ctrl_z(handle);
        }
    }
    unsigned written = 0;
    while (written < length) {
        int got = dos::write(handle, text + written, length - written);
        if (got <= 0) {
            break; // a failed write is not reported: the text is lost
        }
        written += static_cast<unsigned>(got);
    }
    if (lock == LogLock::taken) {
        dos::unlock(handle);
    }
    if (written == 0) {
        return -1;
    }
    return static_cast<int>(written);
}

} // namespace

void open_log() {
    if (session_info.log_path[0] == '\0') {
        log_handle = -1;
        return;
    }
    int handle =
        dos::open(session_info.log_path,
                  dos::open_read_write | dos::open_binary | dos::open_create | dos::open_append,
                  dos::perm_read | dos::perm_write);
    log_handle = static_cast<int16_t>(handle < 0 ? -1 : handle);
    log_is_open = handle >= 0;
}

int log_printf(const char* format, ...) {
    if (!log_is_open) {
        open_log();
        if (!log_is_open) {
            return -1; // dropped; the next piece tries again
        }
    }

    char line[line_buffer_size];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return -1;
    }

    // A longer piece (a long path in a "Removed!" line) is formatted again
    // on the heap so that it reaches the log whole.
    const char* text = line;
    char* long_piece = nullptr;
    if (static_cast<unsigned>(length) >= sizeof line) {
        long_piece = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (long_piece != nullptr) {
            std::vsnprintf(long_piece, static_cast<size_t>(length) + 1, format, again);
            text = long_piece;
        } else {
            length = sizeof line - 1; // out of memory: the piece is cut, never lost
        }
    }
    va_end(again);

    int result = length > 0 ? append_piece(text, static_cast<unsigned>(length)) : 0;
    std::free(long_piece);
    return result;
}

void close_log() {
    if (log_is_open) {
        dos::close(log_handle);
    }
    log_is_open = false;
    log_handle = -1;
}

void reset_report_log() {
    close_log();
    log_handle = 0;
    ctrl_z_checked = false;
    lock_held_elsewhere = false;
}
