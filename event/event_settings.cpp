/*
 * Reads the settings of the scanner's home for an event and turns the problems found in them into
 * the reason its upload goes unjudged.
 */
#include "event/event_settings.h"

#include "protocol/scanner_home.h"
#include "settings/board_home.h"
#include "settings/settings_environment.h"

EventSettings load_event_settings(const std::string& home) {
    EventSettings settings;
    settings.path = home + "/" + protocol::settings_file_name;
    load_settings_file(settings.path, settings.file);
    for (const SettingsProblem& problem : settings.file.problems) {
        settings.problems.push_back(describe_problem(settings.path, problem));
    }
    // Reached even when problems were found: they stop nothing here, and the caller learns of them
    // through settings_reason.
    hand_on_settings(settings.file);
    settings.quarantine_dir = quarantine_directory(home, settings.file);
    return settings;
}

std::string settings_reason(const EventSettings& settings) {
    if (settings.problems.empty()) {
        return {};
    }
    std::string reason = "not judged, the settings file cannot be read: " + settings.problems[0];
    if (settings.problems.size() > 1) {
        // Only the first problem is quoted; with three of them the reason ends in "(and 2 more)".
        reason += " (and " + std::to_string(settings.problems.size() - 1) + " more)";
    }
    return reason;
}
