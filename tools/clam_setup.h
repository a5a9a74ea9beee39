#pragma once
// Where SCAN's signatures come from and which ClamAV program runs.

#include <string>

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

// True when a unix socket accepts a connection at `path`.
bool socket_reachable(const std::string& path);

} // namespace tools
