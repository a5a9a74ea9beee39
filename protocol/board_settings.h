#pragma once
// The settings a sysop gives a board's scanner: time limits, the
// extraction limit, where the signatures, the board's clamd, the system
// log and the quarantine are. Each is an environment variable of the name
// below; the board's settings file (kro-scan.conf in the scanner's home)
// carries the same names, and the event hands what it reads there on to
// KRO-SCAN and the adapters as their environment, where a variable the
// BBS already passes wins. Every reader takes its name, default and range
// from here, so the file's check and the reader agree on what a value is.

#include <cstddef>
#include <cstdlib>

#include "protocol/environment.h"

namespace protocol {

enum class SettingKind {
    // Decimal digits alone (no sign, no blank), from `least` to `most`.
    whole_number,
    // A host path, absolute, without control characters, at most `most`
    // bytes long. Empty in the environment counts as unset.
    host_path,
};

struct Setting {
    const char* name;
    SettingKind kind;
    unsigned long long fallback; // whole_number: the value when unset or not taken
    unsigned long long least;    // whole_number: the smallest value taken
    unsigned long long most;     // whole_number: the largest; host_path: the longest
    const char* unit;            // whole_number: what it counts, for the texts
    const char* reader;          // who reads it, for the texts
};

// The longest host path a reader takes (PATH_MAX less its NUL).
inline constexpr unsigned long long longest_host_path = 4095;

// The ClamAV database (file or directory) SCAN runs clamscan on; unset:
// the system's, and a clamd may be used.
inline constexpr Setting clamav_db_setting{
    "KROSCAN_CLAMAV_DB", SettingKind::host_path, 0, 0, longest_host_path, "", "SCAN"};

// The clamd configuration SCAN tries alone; unset: the board's, then the
// system's.
inline constexpr Setting clamd_conf_setting{
    "KROSCAN_CLAMD_CONF", SettingKind::host_path, 0, 0, longest_host_path, "", "SCAN"};

// Seconds one adapter may take.
inline constexpr Setting tool_timeout_setting{
    "KROSCAN_TOOL_TIMEOUT", SettingKind::whole_number, 300, 1, 7 * 86400, "seconds",
    "the adapters"};

// Seconds all the adapters of one upload may take together.
inline constexpr Setting upload_timeout_setting{
    upload_timeout_variable, SettingKind::whole_number, 600, 1, 86400, "seconds", "the adapters"};

// Seconds the event lets KRO-SCAN (and its own SCAN after it) take for one
// upload.
inline constexpr Setting event_timeout_setting{
    "KROSCAN_EVENT_TIMEOUT", SettingKind::whole_number, 900, 1, 86400, "seconds", "the event"};

// MiB the extractions of one upload may write together.
inline constexpr Setting extract_limit_setting{"KROSCAN_EXTRACT_LIMIT_MB",
                                               SettingKind::whole_number,
                                               1024,
                                               1,
                                               1ULL << 30,
                                               "MiB",
                                               "the adapters"};

// Seconds the caller's line may take no byte before it counts as hung up.
inline constexpr Setting line_stall_setting{
    "KROSCAN_LINE_STALL_S", SettingKind::whole_number, 30, 1, 3600, "seconds", "KRO-SCAN"};

// The system log's datagram socket; a unix socket's path holds at most
// 107 bytes.
inline constexpr Setting syslog_socket_setting{
    "KROSCAN_SYSLOG_SOCKET", SettingKind::host_path, 0, 0, 107, "", "the adapters and the event"};
inline constexpr char default_syslog_socket[] = "/dev/log";

// Where the event keeps the uploads that may not stay; unset: the
// scanner's home's quarantine folder (scanner_home.h).
inline constexpr Setting quarantine_dir_setting{
    "KROSCAN_QUARANTINE_DIR",      SettingKind::host_path, 0, 0, longest_host_path, "",
    "the event and kro-quarantine"};

// Every setting, in the order the settings file lists them.
inline constexpr const Setting* board_settings[] = {
    &clamav_db_setting,     &clamd_conf_setting, &tool_timeout_setting,  &event_timeout_setting,
    &extract_limit_setting, &line_stall_setting, &syslog_socket_setting, &quarantine_dir_setting,
};

// Reads `text` as a value of the whole-number setting: true with `value`
// when it is decimal digits alone within the setting's range.
inline bool read_whole_number(const char* text, const Setting& setting, unsigned long long& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    unsigned long long read = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') {
            return false;
        }
        const unsigned digit = static_cast<unsigned>(*at - '0');
        // read stays within `most`, so neither step can overflow.
        if (read > setting.most / 10 || read * 10 + digit > setting.most) {
            return false;
        }
        read = read * 10 + digit;
    }
    if (read < setting.least) {
        return false;
    }
    value = read;
    return true;
}

// Whether `text` is a value of the host-path setting.
inline bool read_host_path(const char* text, const Setting& setting) {
    if (text == nullptr || text[0] != '/') {
        return false;
    }
    size_t length = 0;
    for (const char* at = text; *at != '\0'; ++at, ++length) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return length <= setting.most;
}

// The whole-number setting as its reader uses it: the environment's value
// when it is one, else the default. `taken` (when given) says which.
inline unsigned long long whole_number_setting(const Setting& setting, bool* taken = nullptr) {
    unsigned long long value = 0;
    const bool read = read_whole_number(std::getenv(setting.name), setting, value);
    if (taken != nullptr) {
        *taken = read;
    }
    return read ? value : setting.fallback;
}

} // namespace protocol
