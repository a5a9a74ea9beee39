/*
 * Fetches one caller's record from the board's user table by going straight to its slot, then
 * splits it at the tabs and copies the wanted fields into an SbbsUser. The result is emptied first
 * and filled only after the record has passed its checks, so a failed call leaves default values
 * in it beside the text in `problem`. Both names pass through a filter for control characters on
 * the way out.
 */
#include "status_event/user_record.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/read_file.h"

namespace {

constexpr long record_bytes = 1000;

// The board's field numbers.
constexpr size_t field_number = 0;
constexpr size_t field_alias = 1;
constexpr size_t field_name = 2;
constexpr size_t field_misc = 16; // bit flags, hexadecimal
constexpr size_t field_level = 49;
constexpr unsigned long misc_ansi = 1ul << 1;

// A field for a line of the session file: no control character in it.
std::string printable(const std::string& field) {
    std::string text;
    for (const char c : field) {
        const unsigned char u = static_cast<unsigned char>(c);
        text += u < 0x20 || u == 0x7F ? '?' : c;
    }
    return text;
}

} // namespace

int read_sbbs_user(const std::string& data_dir, long number, SbbsUser& user, std::string& problem) {
    user = SbbsUser{};
    const std::string path = data_dir + "/user/user.tab";
    const int fd = posix::open_for_reading(path, posix::read_regular_only);
    if (fd < 0) {
        problem = "cannot read " + path + ": " + std::strerror(errno);
        return -1;
    }
    char record[record_bytes];
    // User 1 lies at offset 0, user 3 at 2000. A number below 1 would give a negative offset, so
    // it skips the read and meets the same refusal as a slot past the end of the file.
    const ssize_t got =
        number > 0 ? pread(fd, record, sizeof record, (number - 1) * record_bytes) : -1;
    close(fd);
    if (got != record_bytes || record[record_bytes - 1] != '\n') {
        problem = "no record of user " + std::to_string(number) + " in " + path;
        return -1;
    }
    std::vector<std::string> fields;
    size_t start = 0;
    const std::string text(record, record_bytes - 1);
    for (;;) {
        const size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    char* end = nullptr;
    // The size test stands first because the others index into `fields`: 50 fields are the least
    // that reach number 49. The number must fill its field to the end, so "12x" is refused for
    // user 12.
    if (fields.size() <= field_level ||
        std::strtol(fields[field_number].c_str(), &end, 10) != number || *end != '\0' ||
        fields[field_alias].empty()) {
        problem =
            "the record of user " + std::to_string(number) + " in " + path + " is of another form";
        return -1;
    }
    user.number = number;
    user.alias = printable(fields[field_alias]);
    user.real_name = printable(fields[field_name]);
    user.level = std::strtol(fields[field_level].c_str(), nullptr, 10);
    user.ansi = (std::strtoul(fields[field_misc].c_str(), nullptr, 16) & misc_ansi) != 0;
    return 0;
}
