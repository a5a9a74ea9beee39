/*
 * Builds the advice a sysop gets after a release, worded for the board the quarantine record
 * names. listing_hint chooses the branch; the Synchronet one finds the board's directories from
 * the scanner's home and assembles a command to paste. Each record value in that command passes
 * through shell_word first, and an empty answer from it leads to a placeholder, a dropped option
 * or no command at all.
 */
#include "quarantine/board_listing.h"

#include <cctype>
#include <cstring>

#include <sys/stat.h>

#include "status_event/sbbs_places.h"

namespace {

// The cast matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as
// below 0x20.
bool has_control(const std::string& text) {
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return true;
        }
    }
    return false;
}

// The area is only displayed here, so it is escaped for a terminal rather than quoted for a shell;
// reading the record had turned its "\xHH" back into raw bytes.
std::string wwiv5_hint(const protocol::QuarantineRecord& record) {
    return "WWIV lists it once it is in the file area: at the transfer prompt of " +
           (record.area.empty() ? std::string("that directory")
                                : "the directory " + protocol::escape_record_value(record.area)) +
           ", the sysop's //UPLOAD adds the files there that WWIV does not list yet; it "
           "runs the upload event on each, so KRO-SCAN judges this one again.";
}

// The board's ctrl/ and exec/ beside the home, as kro-install --synchronet
// places the home; empty when no ctrl/file.ini is there.
void synchronet_dirs(const std::string& home, std::string& ctrl, std::string& exec) {
    // A home of "/bbs/scanner" gives "/bbs/ctrl".
    const std::string beside = home.substr(0, home.rfind('/')) + "/ctrl";
    struct stat info {};
    sbbs::BoardPlaces places;
    std::string problem;
    // Both directories are set or neither is. The problem text is dropped, since a failure only
    // means that placeholders are shown.
    if (stat((beside + "/file.ini").c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        sbbs::read_board_places(beside, places, problem) == 0) {
        ctrl = places.ctrl;
        exec = places.exec_dir;
    }
}

std::string synchronet_hint(const protocol::QuarantineRecord& record, const std::string& home) {
    const std::string lead = "Synchronet lists it once it is in the directory's file base";
    const std::string name = shell_word(record.name);
    if (name.empty() || has_control(record.area)) {
        return lead + ": add it with the board's addfiles script (jsexec addfiles -dir=CODE "
                      "-file=NAME); its name holds a control character, so no command is shown.";
    }
    std::string ctrl;
    std::string exec;
    synchronet_dirs(home, ctrl, exec);
    const std::string ctrl_word = shell_word(ctrl);
    const std::string exec_word = shell_word(exec + "/jsexec");
    // With nothing found exec_word is still "/jsexec", so the empty ctrl_word is what marks the
    // places as unknown.
    const bool known = !ctrl_word.empty() && !exec_word.empty();
    const std::string area = shell_word(record.area);
    std::string command = "SBBSCTRL=" + (known ? ctrl_word : "CTRL") + " " +
                          (known ? exec_word : "EXEC/jsexec") +
                          " addfiles -dir=" + (area.empty() ? "CODE" : area) + " -file=" + name;
    const std::string from = shell_word(record.alias);
    // The alias is optional: an empty one, or one with a control character, just leaves -from out.
    if (!from.empty()) {
        command += " -from=" + from;
    }
    std::string notes;
    if (!known) {
        notes += " CTRL and EXEC are the board's ctrl/ and exec/ directories;";
    }
    if (area.empty()) {
        notes += " CODE is the directory's internal code (SCFG, File Areas);";
    }
    return lead + ": as the board's user, run\n  " + command +
           "\n(addfiles adds the file to the "
           "directory's file base;" +
           notes + " it runs no tester, so KRO-SCAN does not judge it again).";
}

} // namespace

std::string shell_word(const std::string& text) {
    if (text.empty() || has_control(text)) {
        return {};
    }
    bool plain = true;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // strchr would also match the text's closing NUL, but has_control has already refused a
        // NUL byte.
        plain =
            plain && u < 0x80 && (std::isalnum(u) != 0 || std::strchr("_-.,/:=+@%", c) != nullptr);
    }
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        // A quote cannot stand inside single quotes, so the word is closed, an escaped quote added
        // and the word reopened: it's.zip becomes 'it'\''s.zip'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string listing_hint(const protocol::QuarantineRecord& record, const std::string& home) {
    if (record.board == protocol::board_wwiv5) {
        return wwiv5_hint(record);
    }
    if (record.board == protocol::board_synchronet) {
        return synchronet_hint(record, home);
    }
    // Reached for an empty or unfamiliar board too, as the record's reader insists only on file
    // and name.
    return "Add it to the board's file area by the board's own means.";
}
