/*
 * Builds the text of a commented settings file by walking the board's list of settings and adding
 * each one's description, range and default. The descriptions sit in a separate table joined to
 * that list by address, so the list alone decides which settings appear and in what order. The
 * result must stay readable for read_settings_text: as written it holds only comments and empty
 * lines, and so sets nothing.
 */
#include "settings/settings_template.h"

#include "protocol/board_settings.h"
#include "protocol/scanner_home.h"
#include "settings/settings_file.h"

namespace {

// Ties a description to a setting by the address of the protocol's object. The table's own order
// has no effect on the file.
struct Described {
    const protocol::Setting* setting;
    const char* about; // comment lines, each ending in "\n", without the "# "
};

// One entry per setting of protocol::board_settings (a test holds them
// against each other).
const Described described[] = {
    {&protocol::clamav_db_setting,
     "The ClamAV database (a file or a directory) SCAN scans with, by clamscan.\n"
     "Unset: the system's (freshclam's DatabaseDirectory, else /var/lib/clamav),\n"
     "and a clamd with both alerts may be used; set, clamscan always runs.\n"},
    {&protocol::clamd_conf_setting,
     "The configuration of the clamd SCAN may use, tried alone. Unset: the\n"
     "board's (/etc/kro-scan/clamd.conf), then the system's\n"
     "(/etc/clamav/clamd.conf); only one with AlertEncrypted and\n"
     "AlertExceedsMax whose daemon answers is used.\n"},
    {&protocol::tool_timeout_setting,
     "Seconds one archiver or SCAN may take; past it the tool is stopped and\n"
     "the step fails.\n"},
    {&protocol::upload_timeout_setting,
     "Seconds all the archivers and SCAN of one upload may take together, its\n"
     "nested archives included; past it the tools are stopped and the upload\n"
     "is never passed as clean.\n"},
    {&protocol::event_timeout_setting,
     "Seconds the upload event lets KRO-SCAN take for one upload, its own SCAN\n"
     "of a kind KRO-SCAN skips included; past it the upload is quarantined.\n"},
    {&protocol::extract_limit_setting,
     "MiB the extractions of one upload may write together, nested archives\n"
     "included; past it the upload is never passed as clean.\n"},
    {&protocol::line_stall_setting,
     "Seconds the caller's line may take no byte before KRO-SCAN counts the\n"
     "caller as gone.\n"},
    {&protocol::syslog_socket_setting,
     "The system log's socket the adapters and the event write to.\n"},
    {&protocol::quarantine_dir_setting,
     "Where the uploads that may not stay are kept (kro-quarantine(1) lists,\n"
     "releases and deletes them); a directory of the board's owner alone.\n"},
};

const char* about_of(const protocol::Setting& setting) {
    for (const Described& entry : described) {
        // Null for a setting without a description; settings_template then leaves out the
        // descriptive lines but still shows the setting.
        if (entry.setting == &setting) {
            return entry.about;
        }
    }
    return nullptr;
}

} // namespace

std::string shown_default(const protocol::Setting& setting, const std::string& home) {
    // Numbers come straight from the setting's own fallback, so the file follows a change there.
    // The paths below are chosen one by one.
    if (setting.kind == protocol::SettingKind::whole_number) {
        return std::to_string(setting.fallback);
    }
    if (&setting == &protocol::clamav_db_setting) {
        return "/var/lib/clamav";
    }
    if (&setting == &protocol::clamd_conf_setting) {
        return "/etc/kro-scan/clamd.conf";
    }
    if (&setting == &protocol::syslog_socket_setting) {
        return protocol::default_syslog_socket;
    }
    // Whatever no test above has caught ends here, which is meant for the quarantine: for the home
    // /bbs/kroscan, its folder below that. A further path setting needs its own branch above, or
    // it would be shown with this place. quarantine_directory builds the same path when no setting
    // gives one.
    return home + "/" + protocol::quarantine_folder;
}

std::string settings_template(const std::string& home) {
    std::string text =
        std::string("# ") + protocol::settings_file_name +
        ": KRO-SCAN's settings on this board.\n"
        "#\n"
        "# The upload event reads this file before each upload and hands the settings\n"
        "# on to KRO-SCAN and its tools. One setting a line, NAME = value, without\n"
        "# quotes; a line that starts with # is a comment (a # later in a line is part\n"
        "# of the value). Each setting is shown with its default, commented out: take\n"
        "# the # off its line to change it. A variable of the same name in the BBS's\n"
        "# environment counts instead of this file.\n"
        "#\n"
        "# A line the event cannot read sends every upload to the quarantine, named\n"
        "# with its line number in the sysop log and the system log, until it is\n"
        "# mended: check the file after each change with kro-install --check.\n";
    // Each entry begins with an empty line, which the parser skips, to set it apart from the one
    // before.
    for (const protocol::Setting* setting : protocol::board_settings) {
        text += "\n";
        const std::string about = about_of(*setting) != nullptr ? about_of(*setting) : "";
        size_t start = 0;
        while (start < about.size()) {
            // Relies on each description ending in a newline. Without one, find returns npos, end
            // + 1 wraps round to 0 and the loop would begin again at the first line without end.
            const size_t end = about.find('\n', start);
            text += "# " + about.substr(start, end - start) + "\n";
            start = end + 1;
        }
        if (setting->kind == protocol::SettingKind::whole_number) {
            // The limits are the same fields that value_problem names when it refuses a number, so
            // the file and the error message agree.
            text += "# From " + std::to_string(setting->least) + " to " +
                    std::to_string(setting->most) + " " + setting->unit + ".\n";
        }
        // No blank follows this "#", unlike the lines of prose: taking the one character off
        // leaves a complete "NAME = value" line. The default is spelled out in full, so a line
        // freed but not edited sets that value explicitly, and its source is then the file.
        text += std::string("#") + setting->name + " = " + shown_default(*setting, home) + "\n";
    }
    return text;
}
