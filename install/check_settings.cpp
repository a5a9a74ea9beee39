/*
 * Fills the caller's `settings` from the home's file and reports in two passes: first the file as
 * a whole with its problems, then the board settings whose effective value comes from the
 * environment. The second pass needs the first, since the lookups of effective and file values are
 * made in the loaded `settings`. Nothing is returned: the outcome is the lines in `report` and the
 * filled `settings`.
 */
#include "install/check_settings.h"

#include <sys/stat.h>

#include "protocol/scanner_home.h"
#include "settings/settings_environment.h"

namespace {

// The value goes through the protocol's own reader for its kind, so the check refuses what that
// reader refuses. The number read is dropped, and every kind but whole_number is read as a path.
bool value_taken(const protocol::Setting& setting, const std::string& value) {
    unsigned long long number = 0;
    return setting.kind == protocol::SettingKind::whole_number
               ? protocol::read_whole_number(value.c_str(), setting, number)
               : protocol::read_host_path(value.c_str(), setting);
}

} // namespace

void check_settings(const std::string& home, SettingsFile& settings, CheckReport& report) {
    const std::string path = home + "/" + protocol::settings_file_name;
    struct stat info {};
    // Tells a missing file from one that is there but sets nothing: the first is a warning, the
    // second an ok line.
    const bool present = stat(path.c_str(), &info) == 0;
    load_settings_file(path, settings);
    if (!present && settings.problems.empty()) {
        report.warn("settings", "no " + path +
                                    ": every setting at its default (kro-install writes one "
                                    "with each setting shown)");
    } else if (settings.problems.empty()) {
        std::string names;
        for (const SettingValue& value : settings.values) {
            names += std::string(names.empty() ? "" : ", ") + value.setting->name;
        }
        report.ok("settings", path + " reads without error (" +
                                  (names.empty() ? "every setting at its default" : names) + ")");
    }
    for (const SettingsProblem& problem : settings.problems) {
        report.fail("settings", describe_problem(path, problem) +
                                    "; until it is mended the event quarantines every upload");
    }
    for (const protocol::Setting* setting : protocol::board_settings) {
        const EffectiveSetting effective = effective_setting(settings, *setting);
        // Values from the file or the defaults are covered by the file's own lines above.
        if (effective.source != SettingSource::environment) {
            continue;
        }
        const std::string given = std::string(setting->name) + "=" + effective.value;
        if (!value_taken(*setting, effective.value)) {
            report.warn("settings",
                        given + " in this environment is no value of it (read by " +
                            setting->reader + "): " +
                            (setting->kind == protocol::SettingKind::whole_number
                                 ? "the default counts, not the file's, as it would in the "
                                   "BBS's environment"
                                 : "a path the settings file would not take (not absolute)"));
            continue;
        }
        const SettingValue* in_file = find_setting(settings, *setting);
        report.ok("settings",
                  given + " in this environment counts instead of the file" +
                      (in_file != nullptr ? "'s line " + std::to_string(in_file->line) : "") +
                      ", as it would in the BBS's environment");
    }
}
