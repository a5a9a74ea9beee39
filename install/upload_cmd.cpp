/*
 * Builds the UPLOAD_CMD value and edits or reads wwiv.ini as text in memory. The text is cut into
 * lines that carry their own ends and joined again, so untouched lines keep their bytes.
 * set_upload_cmd and ini_values walk the lines the same way, with the last header seen deciding
 * the section, and share section_of and key_of, so both agree on which lines set a key.
 */
#include "install/upload_cmd.h"

#include "tools/common/text_lines.h"

namespace {

constexpr char key[] = "UPLOAD_CMD";
constexpr char codes[] = {'1', '2', '3', '4', 'H', 'N'};

using Line = tools::EndedLine;

// As the ini reader trims: blanks, tabs and line-end bytes.
using tools::trim;

// The section a header line opens, or false.
bool section_of(const std::string& line, std::string& section) {
    const std::string t = trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        // Blanks inside the brackets stay part of the name: "[ WWIV ]" gives " WWIV ", which does
        // not equal "WWIV".
        section = t.substr(1, t.size() - 2);
        return true;
    }
    return false;
}

// The key of a "key = value" line as the reader finds it (after ";" is cut).
std::string key_of(const std::string& line) {
    std::string t = trim(line);
    // The comment is cut before "=" is looked for, so "; UPLOAD_CMD = x" has no key and is neither
    // replaced nor reported.
    const size_t comment = t.find(';');
    if (comment != std::string::npos) {
        t.erase(comment);
    }
    const size_t equals = t.find('=');
    return equals == std::string::npos ? std::string() : trim(t.substr(0, equals));
}

} // namespace

std::string upload_cmd_value(const std::string& event_path) {
    for (const char c : event_path) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Blanks are allowed, since the path stands in single quotes. The unsigned value lets
        // bytes from 0x80 up pass, which a signed char would put below 0x20.
        if (c == '\'' || c == '"' || c == '%' || c == ';' || u < 0x20 || u == 0x7F) {
            return {};
        }
    }
    std::string value = "'" + event_path + "'";
    for (const char code : codes) {
        value += std::string(" '%") + code + "'";
    }
    return value;
}

int set_upload_cmd(const std::string& ini, const std::string& value, IniEdit& edit) {
    // A caller may pass a used IniEdit; old counts and section names must not add to the new ones.
    edit = IniEdit{};
    std::vector<Line> lines = tools::cut_ended_lines(ini);
    const std::string wanted = std::string(key) + " = " + value;
    std::string section;
    bool inside = false;
    int header = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string opened;
        if (section_of(lines[i].text, opened)) {
            section = opened;
            inside = section == "WWIV";
            // Only the first [WWIV] header is remembered as the place to insert, but lines under a
            // repeated [WWIV] are replaced too.
            if (inside && header < 0) {
                header = static_cast<int>(i);
            }
            continue;
        }
        if (key_of(lines[i].text) != key) {
            continue;
        }
        if (inside) {
            // Only the text changes, the line keeps its end; an indent or a trailing comment on
            // the old line is lost.
            lines[i].text = wanted;
            ++edit.replaced;
        } else if (section.rfind("WWIV-", 0) == 0) {
            edit.overriding.push_back(section);
        }
    }
    // edit.text is still empty here, so the caller must not write it out after -1.
    if (header < 0) {
        return -1;
    }
    if (edit.replaced == 0) {
        Line& head = lines[static_cast<size_t>(header)];
        // end is a copy because the insert may move the lines and leave head dangling. A header
        // that ends the file without a line end gets "\n", so that the new line does not join it.
        const std::string end = head.end.empty() ? "\n" : head.end;
        head.end = end;
        lines.insert(lines.begin() + header + 1, Line{wanted, end});
    }
    edit.text = tools::join_ended_lines(lines);
    return 0;
}

std::vector<IniValue> ini_values(const std::string& ini, const std::string& key) {
    std::vector<IniValue> found;
    const std::vector<Line> lines = tools::cut_ended_lines(ini);
    std::string section;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string opened;
        if (section_of(lines[i].text, opened)) {
            section = opened;
            continue;
        }
        if (key_of(lines[i].text) != key) {
            continue;
        }
        // For a non-empty key, key_of has already found this "=". Later ones belong to the value:
        // "K = a=b" gives "a=b".
        std::string value = lines[i].text.substr(lines[i].text.find('=') + 1);
        const size_t comment = value.find(';');
        if (comment != std::string::npos) {
            value.erase(comment);
        }
        value = trim(value);
        // The length test keeps a lone quote from counting as both ends of a pair.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        found.push_back({section, value, static_cast<int>(i + 1)});
    }
    return found;
}
