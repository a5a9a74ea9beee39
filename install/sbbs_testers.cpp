/*
 * Edits file.ini purely as text, with no file access of its own. tester_cmds builds the two
 * command lines, and set_testers removes the sections that run the same event, keeps that state as
 * the text without them, then numbers and inserts the new ones. A re-run recognises its own
 * sections because the event path is the first word of each command, which holds only while the
 * path has no blank in it.
 */
#include "install/sbbs_testers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool carries(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return false;
    }
    for (const char c : path) {
        // With a signed char, bytes from 0x80 up would be negative and fail the test for blanks;
        // as unsigned they pass, so UTF-8 paths are accepted.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || std::strchr("%<>|;\"", c) != nullptr) {
            return false;
        }
    }
    return true;
}

// The number of a "tester:N" section, -1 for a name of another form.
long section_number(const std::string& section) {
    // The name must begin with "tester:", which is skipped without a check. "tester:12" gives 12,
    // "tester:" and "tester:1a" give -1.
    const char* digits = section.c_str() + std::strlen("tester:");
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits)) {
        return -1;
    }
    return std::strtol(digits, nullptr, 10);
}

bool matches_zip(const std::string& extension) {
    return extension == "*" || strcasecmp(extension.c_str(), "zip") == 0;
}

} // namespace

// The whole first word must be equal, so an event whose path merely begins with event_path is left
// alone. Without a space, find gives npos and the whole cmd is compared.
bool is_kro_scan_tester(const sbbs::IniTester& tester, const std::string& event_path) {
    // The cmd's program, its first word.
    return tester.cmd.substr(0, tester.cmd.find(' ')) == event_path;
}

std::vector<std::string> tester_cmds(const std::string& event_path) {
    if (!carries(event_path)) {
        return {};
    }
    // The codes add 15 characters to the first line and 19 to the second, so the longest event
    // path that fits the limit of 100 is 81 characters.
    std::vector<std::string> cmds = {event_path + " %# %1 %H %z %F",
                                     event_path + " --confirm %# %z %F"};
    for (const std::string& cmd : cmds) {
        if (cmd.size() > tester_cmd_limit) {
            return {};
        }
    }
    return cmds;
}

TesterEdit set_testers(const std::string& ini, const std::string& event_path,
                       const std::vector<std::string>& cmds) {
    TesterEdit edit;
    std::vector<sbbs::IniLine> lines = sbbs::cut_ini_lines(ini);
    const std::string end = lines.empty() || lines[0].end.empty() ? "\n" : lines[0].end;
    // KRO-SCAN's own sections go, from the last so that the lines of the
    // ones before stay where they were.
    std::vector<sbbs::IniTester> testers = sbbs::ini_testers(lines);
    // The index is tested before it is lowered, so the loop ends after 0 without wrapping the
    // unsigned value.
    for (size_t i = testers.size(); i-- > 0;) {
        if (is_kro_scan_tester(testers[i], event_path)) {
            lines.erase(lines.begin() + static_cast<long>(testers[i].first_line),
                        lines.begin() + static_cast<long>(testers[i].end_line));
            ++edit.removed;
        }
    }
    edit.without = sbbs::join_ini_lines(lines);

    // The removals shifted the line numbers, so the testers are read again before one is used as a
    // position.
    testers = sbbs::ini_testers(lines);
    long next = 0;
    size_t at = lines.size();
    for (const sbbs::IniTester& tester : testers) {
        // Gaps are not filled: with sections 0 and 4 the new ones are 5 and 6. A name without a
        // number counts as -1 and leaves next as it is.
        next = std::max(next, section_number(tester.section) + 1);
        at = tester.end_line;
        if (matches_zip(tester.extension)) {
            edit.others.push_back(tester.cmd);
        }
    }
    if (testers.empty()) {
        // With no tester left, the sections go before the first end mark, or at the end of the
        // file when there is none.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (sbbs::ini_end_of(lines[i].text)) {
                at = i;
                break;
            }
        }
    }
    // Otherwise the first new header would be glued to that line. edit.without is already joined
    // and keeps the missing line end.
    if (at > 0 && lines[at - 1].end.empty()) {
        lines[at - 1].end = end; // the last line, which had none
    }
    std::vector<sbbs::IniLine> added;
    for (size_t k = 0; k < cmds.size(); ++k) {
        const std::string section = "tester:" + std::to_string(next + static_cast<long>(k));
        edit.added.push_back(section);
        const char* working = k == 0 ? "KRO-SCAN is checking the upload..." : "";
        for (const std::string& text : {"[" + section + "]", std::string("\textension=*"),
                                        "\tcmd=" + cmds[k], std::string("\tworking=") + working,
                                        std::string("\tars="), std::string("\tex_mode=0x4000")}) {
            added.push_back({text, end});
        }
    }
    lines.insert(lines.begin() + static_cast<long>(at), added.begin(), added.end());
    edit.text = sbbs::join_ini_lines(lines);
    return edit;
}
