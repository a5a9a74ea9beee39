/*
 * Builds, piece by piece, the screen bytes and log text that a run should produce. The expect_
 * helpers append text and colour changes to a CallerModel, while the log_ helpers return strings
 * to be joined. A test calls them in the order the run prints and then compares the whole with
 * what was captured, so a piece left out or moved makes the comparison fail. The same screen
 * helpers serve the remote caller and the local console, and expect_banner alone is told which of
 * the two it writes for.
 */
#pragma once
// The screens and log lines a run must produce, piece by piece, so that a
// test states its expected byte streams in the order the run makes them.

#include <string>

#include "tests/support/caller_model.h"

namespace kro_test {

// Frames one upload's log entry: log_upload_head opens with it and log_upload_tail closes with it.
constexpr char dashes[] = "----------------------------------------------------------------";
constexpr char equals[] = "================================================================";

// The defaults have to agree with the session the fixture writes. A test with other session values
// passes its own CallerInfo to the banner, the closing and the log head alike.
struct CallerInfo {
    std::string alias = "TEST CALLER";
    int number = 1;
    std::string sysop = "The SysOp";
    std::string bbs = "Test BBS";
};

// `console`: the model stands for the local console, which also shows the
// caller line that only the sysop sees.
inline void expect_banner(CallerModel& m, bool remote, bool console = false,
                          const CallerInfo& who = {}) {
    m.bright(m.slot.file);
    m.text("\r\n\n");
    // The hex escape ends at the closing quote; a hex digit added after it would be read as part
    // of the escape.
    m.centered("KRO-SCAN.EXE - Upload File Scanner - Version 3.00\xE1");
    m.bright(m.slot.fail);
    m.text("\r\n");
    m.text("\r\n");
    m.normal(m.slot.summary);
    m.text("\r\n");
    if (remote) { // the caller gets the colours of this line, not its text
        m.normal(m.slot.accent);
        if (console) {
            m.text("Current User -> ");
        }
        m.bright(m.slot.accent);
        if (console) {
            // "%-s" has no width and so pads nothing: the defaults give "TEST CALLER #1".
            m.text(format("%-s #%d\r\n\n", who.alias.c_str(), who.number));
        }
    }
}

// The label format must take one string. "Processing %-12.12s " pads or cuts the name to 12
// characters, and the finished label is padded to 39 so that the colons line up. A size of -1, for
// a file that cannot be found, is printed as it is.
inline void expect_size_line(CallerModel& m, const char* label_format, const std::string& name,
                             long size) {
    m.bright(m.slot.file);
    const std::string label = format(label_format, name.c_str());
    m.text(format("%-39s : %ld bytes\r\n", label.c_str(), size));
}

// The open status line of an archive step, and its endings.
inline void expect_step(CallerModel& m, const std::string& label, bool nested = false) {
    // Both forms fill 39 columns before the colon, 4 + 35 nested and 2 + 37 otherwise. The line
    // stays open: expect_pass or expect_fail must follow to add the result and its line end.
    m.color(1);
    m.color(m.slot.action);
    m.text(nested ? format("%4s%-35s : ", " ", label.c_str())
                  : format("%2s%-37s : ", " ", label.c_str()));
}
inline void expect_pass(CallerModel& m, const std::string& text) {
    m.color(1);
    m.color(m.slot.pass);
    m.text(text);
}
inline void expect_fail(CallerModel& m, const std::string& text) {
    m.color(1);
    m.color(m.slot.fail);
    m.text(text);
    // A failure sets colour 0 after its text, which expect_pass does not do.
    m.color(0);
}

inline void expect_not_found(CallerModel& m, const std::string& name) {
    m.bright(m.slot.pass);
    m.text(name);
    m.bright(m.slot.fail);
    m.text(" Was Not Found\r\n");
    m.color(0);
}

inline void expect_usage(CallerModel& m) {
    m.text(" Usage: KRO-SCAN [options] FileName|[-@ListFile]\n\n"
           "          -S : CRC And Virus Test\n"
           "          -C : Add/Update File Comment\n"
           "          -D : Remove BBS Ads From File\n\n"
           "          -A : All Options Enabled. (Default)\n\n");
}

// "Completed" and the savings, loss or internal-error lines.
inline void expect_completed(CallerModel& m, const std::string& name, long before, long after) {
    expect_size_line(m, "Completed %-12.12s ", name, after);
    m.normal(m.slot.summary);
    // Tested before equality, because a file that is not there has -1 for both sizes and would
    // otherwise read as "No savings".
    if (after == -1) {
        m.text("  Internal Error                        : Uncalculated\r\n\n");
    } else if (before == after) {
        m.text("  No savings                            : 0 bytes\r\n\n");
    } else {
        // The sign picks the wording and the amount is printed without it: 300 to 6 is a savings
        // of 294, 300 to 301 a loss of 1.
        const long difference = before - after;
        m.text(format("  %-37s : %ld bytes\r\n\n",
                      difference > 0 ? "For a savings of " : "For a loss of",
                      difference > 0 ? difference : -difference));
    }
}

// An upload that counts neither way is in neither number, so 0 and 0 gives the "no uploads were
// detected" ending, without the SysOp line.
inline void expect_closing(CallerModel& m, int passed, int failed, const CallerInfo& who = {}) {
    const int total = passed + failed;
    m.bright(m.slot.accent);
    m.text("\r\n\n");
    if (total > 0) {
        m.centered("Your SysOp, " + who.sysop);
    }
    m.text(" \r\n");
    std::string message;
    if (total == 0) {
        message = "Informs you that no uploads were detected.";
    } else if (total == 1) {
        message = passed == 1 ? "Thanks you for the Virus Free upload."
                              : "Regrets to inform you that your upload was rejected.";
    } else {
        // With several uploads the thanks depend on a pass, but both count lines appear even for
        // zero; "%2.2d" writes 0 as "00" and 3 as "03".
        if (passed > 0) {
            m.centered("Thanks you for the Virus Free upload.\n");
        }
        m.centered(
            format("Recognizes that %2.2d %s passed.\r\n", passed, passed == 1 ? "File" : "Files"));
        message =
            format("Realizes that %2.2d %s failed.\r\n", failed, failed == 1 ? "File" : "Files");
    }
    m.centered(message);
    m.text(" \r\n");
    m.bright(m.slot.summary);
    m.centered("Returning to " + who.bbs);
    // The driver's last words.
    m.color(0);
    m.text("    \r\n");
}

// The log of one upload in a single-file run, up to the outcome lines.
inline std::string log_upload_head(const std::string& name, const CallerInfo& who = {}) {
    // The name is padded to 12 but not cut, so a longer one pushes the rest of the line to the
    // right.
    return std::string("\r\n") + dashes + "\r\n" + format("Verifing -> %-12s", name.c_str()) +
           format(" Uploaded By %-s #%d", who.alias.c_str(), who.number) + " \r\n";
}
inline std::string log_upload_tail() {
    return std::string(dashes) + "\r\n\n";
}
// There is no case for a size of -1 here; tests of files that are not found write out the
// "Internal Error" lines themselves.
inline std::string log_savings(const std::string& name, long before, long after) {
    if (before == after) {
        return format("(*) %s, No savings, 0 byte difference\r\n", name.c_str());
    }
    const long difference = before - after;
    return format("(*) %s %-s %ld bytes\r\n", name.c_str(), difference > 0 ? "Saved " : "Loss ",
                  difference > 0 ? difference : -difference);
}

} // namespace kro_test
