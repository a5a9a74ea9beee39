#pragma once
// Where SCAN's signatures come from and which ClamAV program runs.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// True when `path` (a database file or directory) holds signatures that
// ClamAV can load; a scanner with nothing loaded must never say "clean".
bool database_present(const std::string& path);

// The system's database directory: DatabaseDirectory of freshclam.conf,
// else /var/lib/clamav.
std::string system_database();

// True when clamd's configuration text alerts on encrypted archives and
// on files past the scan limits, as clamscan does with our options.
bool clamd_config_alerts(const std::string& config_text);

// The LocalSocket of clamd's configuration text, or "".
std::string clamd_socket(const std::string& config_text);

// The DatabaseDirectory of clamd's configuration text, or clamd's default.
std::string clamd_database(const std::string& config_text);

// ClamAV's programs, by their full paths (never looked up on PATH).
constexpr const char* clamscan_program = "/usr/bin/clamscan";
constexpr const char* clamdscan_program = "/usr/bin/clamdscan";
constexpr const char* clamd_program = "/usr/sbin/clamd";

// The board's own clamd, as the package ships it (with both alerts), and
// the system's.
constexpr const char* board_clamd_config = "/etc/kro-scan/clamd.conf";
constexpr const char* system_clamd_config = "/etc/clamav/clamd.conf";

// The clamd configurations SCAN tries, in order: the one KROSCAN_CLAMD_CONF
// names (`named`, null or empty when unset) alone, else the board's and the
// system's.
std::vector<std::string> clamd_config_candidates(const char* named);

// Where clamd listens on TCP: the port of TCPSocket ("" when there is none)
// and every TCPAddr, in order (localhost when none is given).
struct ClamdTcp {
    std::string port;
    std::vector<std::string> hosts;
};
ClamdTcp clamd_tcp(const std::string& config_text);

// StreamMaxLength of the configuration in bytes (clamd's default, 25 MB,
// when absent; 0 when the value cannot be read, so nothing is streamed).
uint64_t clamd_stream_max(const std::string& config_text);

// The limits of every scan, alike for clamscan and for the upload's own
// clamd (upload_clamd.h): ClamAV's own defaults, written out so that the
// two can never part. A file past one is reported, never passed (both
// alert on it).
struct ScanLimit {
    const char* clamd_key;       // in a clamd configuration
    const char* clamscan_option; // on clamscan's command line
    const char* value;
};
extern const ScanLimit scan_limits[];
extern const size_t scan_limit_count;

// clamscan's words for the limits ("--max-filesize=100M", ...).
std::vector<std::string> clamscan_limit_words();

// A clamd configuration's lines for the limits ("MaxFileSize 100M\n", ...).
std::string clamd_limit_lines();

// True when a unix socket accepts a connection at `path`.
bool socket_reachable(const std::string& path);

// How SCAN reaches the clamd of a configuration: never when it lacks
// either alert (a daemon that would call an encrypted archive or a bomb
// clean); on its LocalSocket through clamdscan when that answers, else on
// its TCPSocket when that answers.
enum class ClamdRoute { none, local_socket, tcp_socket };
ClamdRoute clamd_route(const std::string& config_text);

} // namespace tools
