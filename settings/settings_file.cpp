#include "settings/settings_file.h"

#include <cerrno>
#include <cstring>

#include "platform/posix/read_file.h"

namespace {

// The longest part of a value a problem's text repeats.
constexpr size_t shown_value_limit = 80;

std::string trim(const std::string& text) {
    const char* blanks = " \t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    // With a character other than a blank found, the last one exists too, so the length is at
    // least 1: "  a b " has them at 2 and 4, which gives 3 characters.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string shown(const std::string& value) {
    return value.size() <= shown_value_limit ? value : value.substr(0, shown_value_limit) + "...";
}

const protocol::Setting* setting_named(const std::string& name) {
    for (const protocol::Setting* setting : protocol::board_settings) {
        // Names match exactly, upper and lower case told apart. The pointer returned is the
        // board's own entry, which find_setting later compares by address.
        if (name == setting->name) {
            return setting;
        }
    }
    return nullptr;
}

bool has_control_character(const std::string& text) {
    for (const char c : text) {
        // Taken as unsigned so that bytes from 0x80 up, as in accented text, do not turn negative
        // and count as below 0x20.
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            return true;
        }
    }
    return false;
}

// What is wrong with `value` for `setting`, or "" when its reader takes it.
std::string value_problem(const protocol::Setting& setting, const std::string& value) {
    const std::string head = std::string(setting.name) + " = " + shown(value) + ": ";
    // Needs a value that is not empty, since front() reads its first character; read_settings_text
    // turns empty ones away before it calls here.
    const std::string quotes =
        value.front() == '"' || value.front() == '\'' ? " (write it without quotes)" : "";
    switch (setting.kind) {
    case protocol::SettingKind::whole_number: {
        unsigned long long read = 0;
        if (protocol::read_whole_number(value.c_str(), setting, read)) {
            return {};
        }
        return head + "not a whole number of " + setting.unit + " from " +
               std::to_string(setting.least) + " to " + std::to_string(setting.most) + quotes;
    }
    case protocol::SettingKind::host_path:
        if (protocol::read_host_path(value.c_str(), setting)) {
            return {};
        }
        return head + "not an absolute path of at most " + std::to_string(setting.most) + " bytes" +
               quotes;
    }
    return head + "not a value of this setting";
}

} // namespace

SettingsFile read_settings_text(const std::string& text) {
    SettingsFile file;
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // For a last line without a newline this goes one past the text's size and ends the loop.
        // A newline at the very end starts no further line, while empty lines between others are
        // counted.
        start = end + 1;
        ++number;
        // Lines that end in CR LF are taken as well; this must come before the control character
        // test, which would otherwise refuse every one of them.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        auto problem = [&](const std::string& what) { file.problems.push_back({number, what}); };
        // Tested on the whole line before comments are skipped, so a control character in a
        // comment is a problem too.
        if (has_control_character(line)) {
            problem("a control character in the line (a settings file is plain text)");
            continue;
        }
        const std::string content = trim(line);
        if (content.empty() || content[0] == '#') {
            continue;
        }
        const size_t equals = content.find('=');
        if (equals == std::string::npos) {
            problem("'" + shown(content) + "' is no setting: a line reads NAME = value");
            continue;
        }
        const std::string name = trim(content.substr(0, equals));
        // Split at the first "=" only, so a value may itself contain one: "NAME = /a=b" gives
        // "/a=b".
        const std::string value = trim(content.substr(equals + 1));
        const protocol::Setting* setting = setting_named(name);
        if (name.empty()) {
            problem("no setting's name before the '='");
            continue;
        }
        if (setting == nullptr) {
            problem("unknown setting " + shown(name) + " (the names are in kro-scan(1))");
            continue;
        }
        if (value.empty()) {
            problem(name + " has no value (put a # in front of the line for its default)");
            continue;
        }
        const std::string wrong = value_problem(*setting, value);
        if (!wrong.empty()) {
            problem(wrong);
            continue;
        }
        if (const SettingValue* first = find_setting(file, *setting)) {
            problem(name + " is set again (first on line " + std::to_string(first->line) +
                    "): keep one of them");
            continue;
        }
        file.values.push_back({setting, value, number});
    }
    return file;
}

size_t load_settings_file(const std::string& path, SettingsFile& file) {
    file = SettingsFile{};
    std::string text;
    // A regular file alone, never waiting on a FIFO put in its place: the
    // event reads this before every upload. One byte past the limit tells
    // a file too large.
    if (posix::read_file_start(path, settings_file_limit + 1, text, posix::read_regular_only) !=
        0) {
        // No file means no problems and no values. Every other failure is reported, so a file that
        // exists but cannot be read is not mistaken for an absent one.
        if (errno == ENOENT) {
            return 0;
        }
        const std::string why =
            errno == EISDIR || errno == EINVAL ? "not a plain file" : std::strerror(errno);
        file.problems.push_back({0, "cannot be read: " + why});
    } else if (text.size() > settings_file_limit) {
        file.problems.push_back({0, "larger than " + std::to_string(settings_file_limit / 1024) +
                                        " KiB: no settings file"});
    } else {
        // A text of exactly the limit still gets here; a longer one is not parsed at all and
        // leaves no values.
        file = read_settings_text(text);
    }
    return file.problems.size();
}

std::string describe_problem(const std::string& path, const SettingsProblem& problem) {
    if (problem.line == 0) {
        return path + ": " + problem.text;
    }
    return path + " line " + std::to_string(problem.line) + ": " + problem.text;
}

const SettingValue* find_setting(const SettingsFile& file, const protocol::Setting& setting) {
    for (const SettingValue& value : file.values) {
        // Compared by address, so callers must pass the protocol's own object; a copy of a setting
        // would not be found.
        if (value.setting == &setting) {
            return &value;
        }
    }
    return nullptr;
}
