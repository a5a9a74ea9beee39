/*
 * Works out which signature database and which clamd a scan can use, from ClamAV configuration
 * text and from what the system answers. The clamd_ getters take text already loaded and share
 * config_value and config_values; system_database reads its configuration files itself.
 * clamd_route builds on the getters and tests the alerts first, then the local socket, then TCP.
 * One table of limits yields both clamscan's options and clamd's configuration lines.
 */
#include "tools/scan/clam_setup.h"

#include <cctype>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/posix/dir_walk.h"
#include "platform/posix/read_file.h"
#include "tools/common/text_lines.h"
#include "tools/scan/clamd_client.h"

namespace tools {

namespace {

constexpr const char* signature_extensions[] = {
    ".cvd", ".cld", ".cud", ".hdb", ".hsb", ".hdu",  ".hsu", ".mdb", ".msb",  ".mdu", ".msu",
    ".ndb", ".ndu", ".ldb", ".ldu", ".cdb", ".idb",  ".gdb", ".pdb", ".wdb",  ".yar", ".yara",
    ".cbc", ".imp", ".sfp", ".fp",  ".ign", ".ign2", ".crb", ".ftm", ".info", ".cat", ".crt",
};

bool signature_name(const char* name) {
    size_t length = strlen(name);
    for (const char* extension : signature_extensions) {
        size_t e = strlen(extension);
        // Something must stand before the extension, so a file named just ".cvd" does not count.
        // The dot is compared too: "local.ign2" does not end in ".ign" and goes on to match
        // ".ign2".
        if (length > e && strcasecmp(name + length - e, extension) == 0) {
            // The ignore and allow lists alone detect nothing.
            return strcmp(extension, ".ign") != 0 && strcmp(extension, ".ign2") != 0 &&
                   strcmp(extension, ".fp") != 0 && strcmp(extension, ".sfp") != 0 &&
                   strcmp(extension, ".ftm") != 0 && strcmp(extension, ".info") != 0 &&
                   strcmp(extension, ".cat") != 0 && strcmp(extension, ".crt") != 0;
        }
    }
    return false;
}

bool non_empty_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Every value of `key` in a ClamAV configuration text, in order.
std::vector<std::string> config_values(const std::string& text, const char* key) {
    std::vector<std::string> values;
    size_t key_length = strlen(key);
    for (std::string line : split_lines(text)) {
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        // The key matches in any case but must end at white space or the end of the line; without
        // that test "AlertEncrypted" would also take a line "AlertEncryptedArchive yes".
        if (strncasecmp(line.c_str() + first, key, key_length) != 0 ||
            (first + key_length < line.size() &&
             isspace(static_cast<unsigned char>(line[first + key_length])) == 0)) {
            continue;
        }
        std::string rest = line.substr(first + key_length);
        // Blanks and quotes go from both ends, so "/run/clamd.ctl" in quotes loses them. A key
        // with nothing behind it still adds an empty value; when that is the last one,
        // config_value answers as if the key were absent.
        size_t from = rest.find_first_not_of(" \t\"");
        size_t to = rest.find_last_not_of(" \t\r\"");
        values.push_back(from == std::string::npos ? "" : rest.substr(from, to - from + 1));
    }
    return values;
}

// The value of `key` ("" when absent): the last one counts, as in clamd.
std::string config_value(const std::string& text, const char* key) {
    std::vector<std::string> values = config_values(text, key);
    return values.empty() ? "" : values.back();
}

// An absent key arrives as "" and so counts as no.
bool yes(const std::string& value) {
    return strcasecmp(value.c_str(), "yes") == 0 || strcasecmp(value.c_str(), "true") == 0 ||
           value == "1";
}

} // namespace

bool database_present(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return false;
    }
    // A single file is judged by its size alone; only directory entries have their names compared
    // with the extensions.
    if (S_ISREG(info.st_mode)) {
        return info.st_size > 0;
    }
    if (!S_ISDIR(info.st_mode)) {
        return false;
    }
    // The database directory may well be a link the sysop made.
    posix::WalkOptions options;
    options.follow_top = true;
    bool found = false;
    (void)posix::walk_tree(path, options, [&](const posix::WalkEntry& entry) {
        // Each entry overwrites found, which works because the walk stops at the first match,
        // before a later entry could turn it false again.
        found = signature_name(entry.name) && non_empty_file(path + "/" + entry.name);
        return found ? posix::WalkStep::stop : posix::WalkStep::next;
    });
    return found;
}

std::string system_database() {
    // freshclam's setting wins over clamd's. A file that cannot be read or names no directory
    // hands over to the next, and the fixed path comes last.
    for (const char* config : {"/etc/clamav/freshclam.conf", "/etc/clamav/clamd.conf"}) {
        std::string text;
        if (posix::read_file_start(config, 1 << 20, text) == 0) {
            std::string directory = config_value(text, "DatabaseDirectory");
            if (!directory.empty()) {
                return directory;
            }
        }
    }
    return "/var/lib/clamav";
}

bool clamd_config_alerts(const std::string& config_text) {
    return yes(config_value(config_text, "AlertEncrypted")) &&
           yes(config_value(config_text, "AlertExceedsMax"));
}

std::string clamd_socket(const std::string& config_text) {
    return config_value(config_text, "LocalSocket");
}

std::string clamd_database(const std::string& config_text) {
    const std::string directory = config_value(config_text, "DatabaseDirectory");
    return directory.empty() ? "/var/lib/clamav" : directory;
}

std::vector<std::string> clamd_config_candidates(const char* named) {
    if (named != nullptr && *named != '\0') {
        return {named};
    }
    return {board_clamd_config, system_clamd_config};
}

ClamdTcp clamd_tcp(const std::string& config_text) {
    ClamdTcp tcp;
    // Kept as text, not checked for being a number; an empty port tells clamd_route and
    // clamd_tcp_connect that there is no TCP to try.
    tcp.port = config_value(config_text, "TCPSocket");
    for (const std::string& host : config_values(config_text, "TCPAddr")) {
        if (!host.empty()) {
            tcp.hosts.push_back(host);
        }
    }
    if (tcp.hosts.empty()) {
        tcp.hosts.emplace_back("localhost");
    }
    return tcp;
}

// Takes digits and at most one unit letter: "25M" gives 25, then 25 << 20 = 26214400 bytes. "10MB"
// has two letters behind the number and "M" has no digits, so both give 0.
uint64_t clamd_stream_max(const std::string& config_text) {
    constexpr uint64_t clamd_default = 25ULL << 20;
    std::string value = config_value(config_text, "StreamMaxLength");
    if (value.empty()) {
        return clamd_default;
    }
    uint64_t number = 0;
    size_t at = 0;
    for (; at < value.size() && isdigit(static_cast<unsigned char>(value[at])) != 0; ++at) {
        // Tested before each digit, so the multiplication below starts from at most 2^40 and
        // cannot wrap 64 bits.
        if (number > (1ULL << 40)) {
            return 0;
        }
        number = number * 10 + static_cast<uint64_t>(value[at] - '0');
    }
    if (at == 0) {
        return 0;
    }
    std::string unit = value.substr(at);
    if (unit.empty()) {
        return number;
    }
    if (unit.size() != 1) {
        return 0;
    }
    switch (tolower(static_cast<unsigned char>(unit[0]))) {
    case 'k':
        return number << 10;
    case 'm':
        return number << 20;
    case 'g':
        return number << 30;
    default:
        return 0;
    }
}

// Values stay text and are copied unchanged into either form, so a new row reaches both clamscan
// and clamd.
const ScanLimit scan_limits[] = {
    {"MaxScanTime", "--max-scantime", "120000"},
    {"MaxScanSize", "--max-scansize", "400M"},
    {"MaxFileSize", "--max-filesize", "100M"},
    {"MaxRecursion", "--max-recursion", "17"},
    {"MaxFiles", "--max-files", "10000"},
    {"MaxEmbeddedPE", "--max-embeddedpe", "40M"},
    {"MaxHTMLNormalize", "--max-htmlnormalize", "40M"},
    {"MaxHTMLNoTags", "--max-htmlnotags", "8M"},
    {"MaxScriptNormalize", "--max-scriptnormalize", "20M"},
    {"MaxZipTypeRcg", "--max-ziptypercg", "1M"},
    {"MaxPartitions", "--max-partitions", "50"},
    {"MaxIconsPE", "--max-iconspe", "100"},
    {"MaxRecHWP3", "--max-rechwp3", "16"},
    {"PCREMatchLimit", "--pcre-match-limit", "100000"},
    {"PCRERecMatchLimit", "--pcre-recmatch-limit", "2000"},
    {"PCREMaxFileSize", "--pcre-max-filesize", "100M"},
};
const size_t scan_limit_count = sizeof scan_limits / sizeof scan_limits[0];

std::vector<std::string> clamscan_limit_words() {
    std::vector<std::string> words;
    for (size_t i = 0; i < scan_limit_count; ++i) {
        words.push_back(std::string(scan_limits[i].clamscan_option) + "=" + scan_limits[i].value);
    }
    return words;
}

std::string clamd_limit_lines() {
    std::string lines;
    for (size_t i = 0; i < scan_limit_count; ++i) {
        lines += std::string(scan_limits[i].clamd_key) + " " + scan_limits[i].value + "\n";
    }
    return lines;
}

bool socket_reachable(const std::string& path) {
    sockaddr_un address{};
    // The path must leave room for its NUL, which the copy below includes.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // A completed connect is the whole test: nothing is sent, so it shows that something listens
    // there, not that it is clamd.
    bool reachable = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reachable;
}

ClamdRoute clamd_route(const std::string& config_text) {
    if (!clamd_config_alerts(config_text)) {
        return ClamdRoute::none;
    }
    // The socket alone is not enough: without an executable clamdscan a daemon listening locally
    // is passed over and TCP gets its turn. The TCP test asks for more than a connection, as the
    // daemon must answer PING with PONG.
    if (access(clamdscan_program, X_OK) == 0 && socket_reachable(clamd_socket(config_text))) {
        return ClamdRoute::local_socket;
    }
    const ClamdTcp tcp = clamd_tcp(config_text);
    if (!tcp.port.empty() && clamd_tcp_answers(tcp)) {
        return ClamdRoute::tcp_socket;
    }
    return ClamdRoute::none;
}

} // namespace tools
