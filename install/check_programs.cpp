/*
 * Compares each installed program byte by byte with the payload file it is copied from. compare
 * gives one of three answers for a file, and check_programs sorts the names into a missing and a
 * differing list, so that one run reports them all in at most two FAIL lines with the same remedy.
 */
#include "install/check_programs.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/read_file.h"
#include "protocol/scanner_home.h"
#include "protocol/settings_record.h"
#include "protocol/tool_names.h"

namespace {

enum class Match { same, differs, missing };

// Any failure to read the installed file counts as missing, and a payload file that cannot be read
// counts as differing, so neither can pass as the same.
Match compare(const std::string& installed, const std::string& payload, bool with_record) {
    std::string have;
    std::string want;
    if (posix::read_whole_file(installed, have) != 0) {
        return Match::missing;
    }
    if (posix::read_whole_file(payload, want) != 0) {
        return Match::differs;
    }
    if (!with_record) {
        return have == want ? Match::same : Match::differs;
    }
    const size_t record = protocol::settings_record_size;
    // The installed program must be the payload's bytes, then exactly one record that starts with
    // the marker. The rest of the record is not compared, because it belongs to this installation.
    // The size test has to stay first: it ensures that the bytes memcmp reads behind the program
    // are there.
    if (have.size() != want.size() + record || have.compare(0, want.size(), want) != 0 ||
        std::memcmp(have.data() + want.size(), protocol::settings_record_marker,
                    sizeof protocol::settings_record_marker) != 0) {
        return Match::differs;
    }
    return Match::same;
}

} // namespace

void check_programs(const std::string& home, const std::string& setup_command,
                    const Payload& payload, bool payload_found, const std::string& tried,
                    const std::string& event_name, const std::string& event_source,
                    CheckReport& report) {
    // Without a payload nothing is known to be wrong with the home, so this is a warning and
    // leaves the status alone.
    if (!payload_found) {
        report.warn("programs", "the programs kro-install copies are not beside it (" + tried +
                                    "): the home's cannot be compared with them");
        return;
    }
    struct Part {
        std::string name;
        std::string source;
        bool with_record;
    };
    // Only the scanner program carries a settings record; the adapters and the event must match
    // their source exactly.
    std::vector<Part> parts = {{protocol::program_file_name, payload.program, true}};
    // Every adapter name is checked against the same payload file, so one old tool shows up under
    // each of its names.
    for (const char* tool : protocol::tool_names) {
        parts.push_back({tool, payload.tool, false});
    }
    parts.push_back({event_name, event_source, false});
    std::vector<std::string> missing;
    std::vector<std::string> differing;
    for (const Part& part : parts) {
        switch (compare(home + "/" + part.name, part.source, part.with_record)) {
        case Match::same:
            break;
        case Match::missing:
            missing.push_back(part.name);
            break;
        case Match::differs:
            differing.push_back(part.name);
            break;
        }
    }
    auto names = [](const std::vector<std::string>& list) {
        std::string text;
        for (const std::string& name : list) {
            text += (text.empty() ? "" : " ") + name;
        }
        return text;
    };
    // The messages name the directory of the payload's program: /opt/x/KRO-SCAN.EXE gives /opt/x.
    const std::string source_dir = payload.program.substr(0, payload.program.rfind('/'));
    const std::string again = "run " + setup_command + " again";
    if (!missing.empty()) {
        report.fail("programs", "missing from " + home + ": " + names(missing) + ": " + again);
    }
    if (!differing.empty()) {
        report.fail("programs", names(differing) + " in " + home + " differ from those of " +
                                    source_dir + " (an upgrade not put on the board?): " + again);
    }
    if (missing.empty() && differing.empty()) {
        report.ok("programs", std::string(protocol::program_file_name) +
                                  " (with its settings record), the six adapters and " +
                                  event_name + " are those of " + source_dir);
    }
}
