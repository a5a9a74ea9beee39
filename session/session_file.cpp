// Reads the WWIV session file into SessionInfo.

#include "session/session_file.h"

#include <charconv>
#include <cstddef>
#include <cstring>

#include "platform/dos/files.h"
#include "session/session_file_internal.h"

SessionInfo session_info{};
uint32_t session_port_rate_bps = 0;

namespace {

constexpr unsigned session_buffer_size = 1024; // only the head of the file is read
constexpr int max_lines = 50;
constexpr char cr = 13;
constexpr char lf = 10;

// One line of the file: where it starts in the buffer and how long it is,
// without its line end.
struct LineSpan {
    const char* text;
    size_t length;
};

struct SessionLines {
    LineSpan line[max_lines];
    int count;
};

// A line ends at CR LF, at a lone LF or at a lone CR. Boards differ in
// what they write (a Linux board writes LF, its modem-speed line CR LF), and
// a reader that only knew CR would see no caller at all there. Bytes after
// the last line end are no line: at the 1024-byte limit they are the head
// of a line that was cut.
void cut_lines(const char* buffer, size_t size, SessionLines& lines) {
    lines.count = 0;
    size_t start = 0;
    for (size_t i = 0; i < size && lines.count < max_lines; ++i) {
        if (buffer[i] != cr && buffer[i] != lf) {
            continue;
        }
        lines.line[lines.count++] = LineSpan{buffer + start, i - start};
        if (buffer[i] == cr && i + 1 < size && buffer[i + 1] == lf) {
            ++i;
        }
        start = i + 1;
    }
}

// Line `number` counts from 1; a line the file does not have is empty.
LineSpan line_of(const SessionLines& lines, int number) {
    if (number < 1 || number > lines.count) {
        return LineSpan{"", 0};
    }
    return lines.line[number - 1];
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// atol on the line: leading white space, an optional sign, digits up to the
// first other character, 0 without digits. Kept modulo 2^32 so that the
// caller's narrowing keeps the low bits, as the 16-bit run time did.
uint32_t line_number(LineSpan line) {
    size_t i = 0;
    while (i < line.length && is_space(line.text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < line.length && (line.text[i] == '-' || line.text[i] == '+')) {
        negative = line.text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < line.length && line.text[i] >= '0' && line.text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(line.text[i] - '0');
    }
    return negative ? 0u - value : value;
}

int16_t line_int16(LineSpan line) {
    return static_cast<int16_t>(line_number(line) & 0xFFFFu);
}
uint16_t line_uint16(LineSpan line) {
    return static_cast<uint16_t>(line_number(line) & 0xFFFFu);
}
int32_t line_int32(LineSpan line) {
    return static_cast<int32_t>(line_number(line));
}

// A decimal real in single precision, as the board pads it with leading
// spaces; 0 when the line holds none. from_chars does not depend on the
// locale, so a decimal comma locale cannot change what is read.
double line_real(LineSpan line) {
    size_t i = 0;
    while (i < line.length && is_space(line.text[i])) {
        ++i;
    }
    if (i < line.length && line.text[i] == '+') {
        ++i;
    }
    float value = 0.0f;
    std::from_chars(line.text + i, line.text + line.length, value);
    return static_cast<double>(value);
}

// Copies the line into a field of `capacity` bytes: cut to capacity - 1
// characters, always terminated.
void copy_text(char* field, size_t capacity, LineSpan line) {
    size_t length = line.length < capacity - 1 ? line.length : capacity - 1;
    std::memcpy(field, line.text, length);
    std::memset(field + length, 0, capacity - length);
}

template <size_t N>
void copy_text(char (&field)[N], LineSpan line) {
    copy_text(field, N, line);
}

void fill_fields(const SessionLines& lines, SessionInfo& info) {
    info.user_number = line_int16(line_of(lines, 1));
    copy_text(info.alias, line_of(lines, 2));
    copy_text(info.real_name, line_of(lines, 3));
    copy_text(info.call_sign, line_of(lines, 4));
    info.age = line_int16(line_of(lines, 5));
    LineSpan sex = line_of(lines, 6);
    info.sex = sex.length > 0 ? sex.text[0] : 0;
    info.gold = line_real(line_of(lines, 7));
    copy_text(info.last_logon, line_of(lines, 8));
    info.screen_width = line_int16(line_of(lines, 9));
    info.screen_lines = line_int16(line_of(lines, 10));
    info.security_level = line_int16(line_of(lines, 11));
    info.co_sysop = line_int16(line_of(lines, 12));
    info.sysop = line_int16(line_of(lines, 13));
    info.ansi_enabled = line_int16(line_of(lines, 14));
    info.remote_active = line_int16(line_of(lines, 15));
    info.seconds_left = line_real(line_of(lines, 16));
    copy_text(info.log_dir, line_of(lines, 17));
    copy_text(info.data_dir, line_of(lines, 18));
    copy_text(info.modem_speed, line_of(lines, 20));
    info.com_port = line_int16(line_of(lines, 21));
    copy_text(info.bbs_name, line_of(lines, 22));
    copy_text(info.sysop_name, line_of(lines, 23));
    info.logon_time = line_int32(line_of(lines, 24));
    info.time_on_today = line_int32(line_of(lines, 25));
    info.kb_uploaded = line_int32(line_of(lines, 26));
    info.files_uploaded = line_int16(line_of(lines, 27));
    info.kb_downloaded = line_int32(line_of(lines, 28));
    info.files_downloaded = line_int16(line_of(lines, 29));
    copy_text(info.line_setting, line_of(lines, 30));
    info.port_rate = line_uint16(line_of(lines, 31));
    session_port_rate_bps = line_number(line_of(lines, 31));
    info.node_number = line_int16(line_of(lines, 32));

    // The log path is the text directory (already cut to its field) with
    // the log name of the day behind it, together cut to the field.
    size_t dir_length = std::strlen(info.log_dir);
    std::memcpy(info.log_path, info.log_dir, dir_length);
    LineSpan log_name = line_of(lines, 19);
    size_t room = sizeof info.log_path - 1 - dir_length;
    size_t name_length = log_name.length < room ? log_name.length : room;
    std::memcpy(info.log_path + dir_length, log_name.text, name_length);
    std::memset(info.log_path + dir_length + name_length, 0,
                sizeof info.log_path - dir_length - name_length);
}

bool ends_in_separator(const char* text, size_t length) {
    const char last = text[length - 1];
    return last == '\\' || last == '/' || last == ':';
}

} // namespace

// A board on Linux writes its text directory without the separator the
// names are joined behind (WWIV 5: "/bbs/gfiles"). When the text names a
// directory that is there, it is that directory: the separator it uses is
// added, and the log path takes it too. Any other text stays a prefix.
void complete_log_dir(SessionInfo& info) {
    const size_t dir_length = std::strlen(info.log_dir);
    if (dir_length == 0 || dir_length + 1 >= sizeof info.log_dir ||
        ends_in_separator(info.log_dir, dir_length)) {
        return;
    }
    unsigned attributes = 0;
    if (dos::get_attributes(info.log_dir, attributes) != 0 ||
        (attributes & dos::attr_directory) == 0) {
        return;
    }
    const char* last_separator = std::strrchr(info.log_dir, '/');
    const char separator =
        last_separator != nullptr && std::strchr(last_separator, '\\') == nullptr ? '/' : '\\';

    // The log name moves one place on, behind the separator, still cut to
    // the field.
    const size_t name_length = std::strlen(info.log_path) - dir_length;
    const size_t kept = dir_length + 1 + name_length < sizeof info.log_path
                            ? name_length
                            : sizeof info.log_path - 2 - dir_length;
    std::memmove(info.log_path + dir_length + 1, info.log_path + dir_length, kept);
    info.log_path[dir_length] = separator;
    info.log_path[dir_length + 1 + kept] = '\0';
    info.log_dir[dir_length] = separator;
    info.log_dir[dir_length + 1] = '\0';
}

void fill_session_info(const char* bytes, size_t size, SessionInfo& info) {
    static SessionLines lines;
    cut_lines(bytes, size < session_buffer_size ? size : session_buffer_size, lines);
    fill_fields(lines, info);
}

int read_session_file(const char* name) {
    int handle = dos::open(name, dos::open_read | dos::open_binary);
    if (handle < 0) {
        return handle;
    }
    static char buffer[session_buffer_size];
    size_t size = 0;
    while (size < session_buffer_size) {
        int got =
            dos::read(handle, buffer + size, static_cast<unsigned>(session_buffer_size - size));
        if (got <= 0) {
            break; // a read error leaves what was read so far (nothing: an empty file)
        }
        size += static_cast<size_t>(got);
    }
    dos::close(handle);

    fill_session_info(buffer, size, session_info);
    complete_log_dir(session_info);
    return 0;
}

void reset_session_info() {
    session_info = SessionInfo{};
    session_port_rate_bps = 0;
}
