/*
 * Reads ini text line by line and answers three kinds of question: one value, all sections with
 * their keys, or the testers with the line ranges they occupy. Three small classifiers (header,
 * key line, end mark) do the parsing, and the readers share them, so they agree on what a line
 * means. Each reader carries the section it is in from line to line and stops at the end mark.
 */
#include "status_event/sbbs_ini.h"

#include <strings.h>

namespace sbbs {

namespace {

using tools::trim;

bool same_key(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

bool starts_with_nocase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

std::vector<IniLine> cut_ini_lines(const std::string& bytes) {
    return tools::cut_ended_lines(bytes);
}

std::string join_ini_lines(const std::vector<IniLine>& lines) {
    return tools::join_ended_lines(lines);
}

bool ini_section_of(const std::string& line, std::string& section) {
    const std::string t = trim(line);
    if (t.empty() || t[0] != '[') {
        return false;
    }
    // The last bracket closes the header, so "[a]b]" opens the section "a]b" and text after that
    // bracket is ignored. A header without one is no header, and the section before it goes on.
    const size_t close = t.rfind(']');
    if (close == std::string::npos) {
        return false;
    }
    section = trim(t.substr(1, close - 1));
    return true;
}

bool ini_end_of(const std::string& line) {
    return same_key(trim(line), "!eof");
}

bool ini_key_value_of(const std::string& line, std::string& key, std::string& value) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[' || ini_end_of(t)) {
        return false;
    }
    // The first divider of either kind wins, so "path=C:\x" gives the key "path" and the value
    // "C:\x".
    const size_t divider = t.find_first_of("=:");
    if (divider == std::string::npos) {
        return false;
    }
    key = trim(t.substr(0, divider));
    value = trim(t.substr(divider + 1));
    return true;
}

std::string ini_value(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& fallback) {
    // Starting out empty is what lets an empty section name match the keys above the first header.
    std::string current;
    for (const IniLine& line : cut_ini_lines(text)) {
        if (ini_end_of(line.text)) {
            break;
        }
        std::string opened;
        if (ini_section_of(line.text, opened)) {
            current = opened;
            continue;
        }
        std::string k;
        std::string v;
        // The first match in the file wins, also across two sections of the same name.
        if (same_key(current, section) && ini_key_value_of(line.text, k, v) && same_key(k, key)) {
            return v;
        }
    }
    return fallback;
}

std::string IniSection::value(const std::string& key, const std::string& fallback) const {
    for (const auto& [k, v] : keys) {
        if (same_key(k, key)) {
            return v;
        }
    }
    return fallback;
}

std::vector<IniSection> ini_sections(const std::string& text) {
    // The list starts with one unnamed section, so back() is valid for keys that come before any
    // header.
    std::vector<IniSection> sections(1);
    for (const IniLine& line : cut_ini_lines(text)) {
        if (ini_end_of(line.text)) {
            break;
        }
        std::string opened;
        if (ini_section_of(line.text, opened)) {
            sections.push_back({opened, {}});
            continue;
        }
        std::string key;
        std::string value;
        if (ini_key_value_of(line.text, key, value)) {
            sections.back().keys.emplace_back(key, value);
        }
    }
    return sections;
}

std::vector<IniTester> ini_testers(const std::vector<IniLine>& lines) {
    std::vector<IniTester> testers;
    bool inside = false;
    // The board's reader takes the first of a key that a section repeats.
    bool seen_extension = false;
    bool seen_cmd = false;
    bool seen_mode = false;
    bool seen_ars = false;
    size_t i = 0;
    // Declared outside the loop because its final value, the end mark's line or the line count,
    // closes a tester that is still open.
    for (; i < lines.size() && !ini_end_of(lines[i].text); ++i) {
        std::string opened;
        if (ini_section_of(lines[i].text, opened)) {
            // Any header closes the open tester. With a header at index 3 and the next one at 6,
            // the range is 3 up to but not including 6, blank and comment lines included.
            if (inside) {
                testers.back().end_line = i;
            }
            inside = starts_with_nocase(opened, "tester:");
            if (inside) {
                IniTester tester;
                tester.section = opened;
                tester.first_line = i;
                testers.push_back(tester);
                // The flags belong to one section. Testing the fields for emptiness would not do,
                // since a first key with an empty value still counts as set.
                seen_extension = seen_cmd = seen_mode = seen_ars = false;
            }
            continue;
        }
        std::string key;
        std::string value;
        if (!inside || !ini_key_value_of(lines[i].text, key, value)) {
            continue;
        }
        IniTester& tester = testers.back();
        if (same_key(key, "extension") && !seen_extension) {
            tester.extension = value;
            seen_extension = true;
        } else if (same_key(key, "cmd") && !seen_cmd) {
            tester.cmd = value;
            seen_cmd = true;
        } else if (same_key(key, "ex_mode") && !seen_mode) {
            tester.ex_mode = value;
            seen_mode = true;
        } else if (same_key(key, "ars") && !seen_ars) {
            tester.ars = value;
            seen_ars = true;
        }
    }
    if (inside) {
        testers.back().end_line = i;
    }
    return testers;
}

} // namespace sbbs
