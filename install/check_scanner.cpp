/*
 * Works out which ClamAV route SCAN would take and checks what that route depends on. A database
 * named in the settings rules out clamd; otherwise the first clamd configuration that passes every
 * test is taken, and clamscan with the system's database is the last resort. Each of the three
 * ways ends by checking the database it would use and then the installed programs. A database's
 * age comes from the dates in its files' headers, not from file times, which a copy would change.
 */
#include "install/check_scanner.h"

#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/dir_walk.h"
#include "platform/posix/read_file.h"
#include "settings/settings_environment.h"
#include "tools/common/debian_programs.h"
#include "tools/scan/clam_setup.h"

namespace {

// Only the header is read, so a large database costs no more than a small one.
constexpr size_t cvd_header_size = 512;

// The creation time of a ClamAV database file from its header,
// "ClamAV-VDB:build time:version:signatures:level:MD5:signature:builder:stime".
bool cvd_time(const std::string& path, time_t& created) {
    // A file that cannot be read or lacks the ClamAV prefix has no date, and created is left
    // alone.
    std::string header;
    if (posix::read_file_start(path, cvd_header_size, header) != 0 ||
        header.compare(0, 11, "ClamAV-VDB:") != 0) {
        return false;
    }
    std::vector<std::string> fields;
    size_t start = 0;
    // The prefix is itself the first field, so eight fields reach as far as the builder and leave
    // start on the ninth, stime. That one is cut by its digits and not by a colon, as none need
    // follow it.
    for (size_t colon = header.find(':'); colon != std::string::npos && fields.size() < 8;
         colon = header.find(':', start)) {
        fields.push_back(header.substr(start, colon - start));
        start = colon + 1;
    }
    if (fields.size() < 8) {
        return false;
    }
    const std::string stime =
        header.substr(start, header.find_first_not_of("0123456789", start) - start);
    // The limit of 12 digits keeps the number well within strtoll's range; 1700000000 has 10.
    if (stime.empty() || stime.size() > 12) {
        return false;
    }
    created = static_cast<time_t>(std::strtoll(stime.c_str(), nullptr, 10));
    return true;
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The size test comes first, or the subtraction would wrap round for a text shorter than the
    // tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool published_database(const std::string& name) {
    return ends_with(name, ".cvd") || ends_with(name, ".cld");
}

void check_database(const std::string& database, const std::string& how, CheckReport& report) {
    // Presence is settled before age, because a missing database is a FAIL while an undated one is
    // still ok.
    if (!tools::database_present(database)) {
        report.fail("signatures",
                    "none at " + database + " (" + how +
                        "): SCAN fails every upload: sudo freshclam (or sudo systemctl enable "
                        "--now clamav-freshclam), or KROSCAN_CLAMAV_DB in the settings file");
        return;
    }
    long days = 0;
    std::string what;
    // False here means that no file with a readable dated header was found, as with a directory of
    // the sysop's own signatures.
    if (!signature_age_days(database, time(nullptr), days, what)) {
        report.ok("signatures", database + " (" + how +
                                    "): signatures of their own, without ClamAV's dated header: "
                                    "their age is not checked");
        return;
    }
    const std::string age =
        what + " from " + std::to_string(days) + " day" + (days == 1 ? "" : "s") + " ago";
    if (days > signature_age_limit_days) {
        report.warn("signatures", database + " (" + how + "): " + age +
                                      ", older than a week: sudo freshclam, or sudo systemctl "
                                      "enable --now clamav-freshclam to keep them fresh");
    } else {
        report.ok("signatures", database + " (" + how + "): " + age);
    }
}

void check_programs_installed(CheckReport& report) {
    std::string installed;
    for (const tools::DebianProgram& program : tools::debian_programs) {
        // This asks for the user running the check, unlike the places, which are judged for the
        // board's user.
        if (access(program.path, X_OK) == 0) {
            // Programs that are there share one ok line; each missing one gets its own, a FAIL if
            // the adapters always need it and otherwise a warning.
            installed += std::string(installed.empty() ? "" : " ") + program.path;
        } else if (program.always) {
            report.fail("tools", std::string(program.path) +
                                     " is missing, and the adapters run it: sudo apt-get install " +
                                     program.package);
        } else {
            report.warn("tools", std::string(program.path) +
                                     " is missing: SCAN cannot use a clamd on its LocalSocket "
                                     "(sudo apt-get install " +
                                     program.package + ")");
        }
    }
    if (!installed.empty()) {
        report.ok("tools", "installed: " + installed);
    }
}

} // namespace

bool signature_age_days(const std::string& database, time_t now, long& days, std::string& what) {
    struct stat info {};
    if (stat(database.c_str(), &info) != 0) {
        return false;
    }
    time_t newest = 0;
    bool found = false;
    bool daily = false;
    // Keeps the best file so far in newest and what. A daily file replaces any other kind, and
    // between two of the same kind the later date wins: a main.cvd of day 10 gives way to a
    // daily.cld of day 5, and a bytecode.cvd of day 12 then changes nothing.
    auto consider = [&](const std::string& path, const std::string& name) {
        time_t created = 0;
        if (!published_database(name) || !cvd_time(path, created)) {
            return;
        }
        const bool is_daily = name.rfind("daily.", 0) == 0;
        // The daily database is the one freshclam renews; the others say
        // less about how fresh the signatures are.
        if (!found || (is_daily && !daily) || (is_daily == daily && created > newest)) {
            newest = created;
            what = name;
        }
        found = true;
        daily = daily || is_daily;
    };
    if (S_ISDIR(info.st_mode)) {
        posix::WalkOptions options;
        options.follow_top = true;
        (void)posix::walk_tree(database, options, [&](const posix::WalkEntry& entry) {
            consider(database + "/" + entry.name, entry.name);
            return posix::WalkStep::next;
        });
    } else {
        // For a single file the name is what follows the last slash; without a slash, npos + 1 is
        // 0 and the whole path is taken.
        consider(database, database.substr(database.rfind('/') + 1));
    }
    if (!found) {
        return false;
    }
    // A date ahead of this machine's clock counts as 0 days, not a negative age. Otherwise only
    // whole days count: 200000 seconds are 2 days.
    days = newest >= now ? 0 : static_cast<long>((now - newest) / 86400);
    return true;
}

void check_scanner(const SettingsFile& settings, CheckReport& report) {
    const EffectiveSetting named_database =
        effective_setting(settings, protocol::clamav_db_setting);
    // A named database settles the route, so no clamd configuration is looked at, not even one
    // named in the settings.
    if (named_database.source != SettingSource::none) {
        report.ok("clamd", "not used: KROSCAN_CLAMAV_DB is set, so SCAN runs clamscan on it");
        check_database(named_database.value, "KROSCAN_CLAMAV_DB", report);
        check_programs_installed(report);
        return;
    }
    const EffectiveSetting named_config = effective_setting(settings, protocol::clamd_conf_setting);
    const std::vector<std::string> configs = tools::clamd_config_candidates(
        named_config.source == SettingSource::none ? nullptr : named_config.value.c_str());
    std::string passed_over;
    for (const std::string& config : configs) {
        // A configuration must be readable, have both alerts on and have a daemon that answers,
        // tested in that order. The first reason it fails on is kept for the warning below.
        std::string text;
        std::string why;
        if (posix::read_file_start(config, 1 << 20, text) != 0) {
            why = "not there";
        } else if (!tools::clamd_config_alerts(text)) {
            why = "lacks AlertEncrypted yes or AlertExceedsMax yes";
        } else if (tools::clamd_route(text) == tools::ClamdRoute::none) {
            why = "its daemon does not answer";
        } else {
            const std::string where = tools::clamd_route(text) == tools::ClamdRoute::local_socket
                                          ? "on " + tools::clamd_socket(text)
                                          : "on TCP";
            // The first usable configuration ends the search; the database checked is the one its
            // own text names.
            report.ok("clamd", config + ": answers " + where + ", with both alerts: SCAN uses it");
            check_database(tools::clamd_database(text), "the database of " + config, report);
            check_programs_installed(report);
            return;
        }
        passed_over += (passed_over.empty() ? "" : "; ") + config + ": " + why;
    }
    // Reached only when no candidate was usable. It is a warning, as clamscan can still do the
    // work, and the text lists each configuration with the reason it was passed over.
    report.warn("clamd", "none SCAN may use (" + passed_over +
                             "): SCAN runs clamscan, which loads every signature for each scan: "
                             "sudo systemctl enable --now kro-scan-clamd");
    check_database(tools::system_database(), "the system's, for clamscan", report);
    check_programs_installed(report);
}
