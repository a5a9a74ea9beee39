/*
 * Picks each setting's value in one fixed order, environment before file, and can copy the file's
 * values into the environment. Both jobs share one test of what counts as given. After the copy,
 * effective_setting names the environment as the source of those settings, so a caller who wants
 * the file's line asks first.
 */
#include "settings/settings_environment.h"

#include <cstdlib>

namespace {

const char* environment_value(const protocol::Setting& setting) {
    const char* value = std::getenv(setting.name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

EffectiveSetting effective_setting(const SettingsFile& file, const protocol::Setting& setting) {
    EffectiveSetting effective;
    if (const char* value = environment_value(setting)) {
        effective.source = SettingSource::environment;
        effective.value = value;
    } else if (const SettingValue* given = find_setting(file, setting)) {
        effective.source = SettingSource::file;
        effective.value = given->value;
        effective.line = given->line;
    }
    return effective;
}

std::vector<std::string> hand_on_settings(const SettingsFile& file) {
    std::vector<std::string> kept;
    for (const SettingValue& given : file.values) {
        if (environment_value(*given.setting) != nullptr) {
            kept.emplace_back(given.setting->name);
        } else {
            // Overwriting is needed: a variable that is set but empty counts as not given above,
            // and without it setenv would leave it empty.
            setenv(given.setting->name, given.value.c_str(), 1);
        }
    }
    return kept;
}
