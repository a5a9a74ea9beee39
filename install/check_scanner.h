#pragma once
// kro-install --check: what SCAN will scan with, chosen as SCAN chooses:
// KROSCAN_CLAMAV_DB's database by clamscan; else the first clamd with both
// alerts that answers; else clamscan on the system's database. Its
// signatures must be there, and ClamAV's own databases are expected fresh
// (a week at most, as freshclam's users know it); and every Debian program
// the adapters run must be installed.

#include <ctime>
#include <string>

#include "install/check_report.h"
#include "settings/settings_file.h"

void check_scanner(const SettingsFile& settings, CheckReport& report);

// The age of a ClamAV database in whole days by its newest published
// database's header (daily first), at `now`. False when the file or
// directory holds no ClamAV database header (signatures of one's own).
bool signature_age_days(const std::string& database, time_t now, long& days, std::string& what);

// The days past which signatures count as old.
inline constexpr long signature_age_limit_days = 7;
