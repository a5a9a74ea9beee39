/*
 * Decides whether an upload may be kept, from how KRO-SCAN ended and the one-line record it wrote.
 * The record is split into fields first, then the run's end and the fields each add their reasons
 * against the upload. Nothing is accepted by default: a missing or malformed record is itself a
 * reason, and only an empty list of reasons keeps the file.
 */
#include "wwiv5_event/verdict.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace {

struct RecordLine {
    std::map<std::string, std::string> fields;
    std::string steps;
};

// One line "NAME key=value ..." ended by LF, with every key the record has.
bool parse_record(const std::string& record, RecordLine& line, std::string& problem) {
    if (record.empty()) {
        problem = "no verdict record";
        return false;
    }
    // The only LF must be the last character, so a record cut short or followed by a second line
    // is refused.
    if (record.back() != '\n' || record.find('\n') != record.size() - 1) {
        problem = "a verdict record of another form";
        return false;
    }
    std::istringstream words(record.substr(0, record.size() - 1));
    std::string name;
    words >> name;
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            problem = "a verdict record of another form";
            return false;
        }
        // Split at the first "=", so a value may hold more of them; a key given twice keeps its
        // last value.
        line.fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    for (const char* key : {"path", "test", "scan", "nested", "comment", "ads", "outcome"}) {
        if (line.fields.count(key) == 0) {
            problem = "a verdict record of another form";
            return false;
        }
    }
    // Drops the name and the closing LF: "X path=ok" with its LF is 10 characters, and 10 - 1 - 1
    // leaves the 8 of " path=ok", whose leading space goes next.
    line.steps = record.substr(name.size(), record.size() - name.size() - 1);
    if (!line.steps.empty() && line.steps[0] == ' ') {
        line.steps.erase(0, 1);
    }
    return true;
}

// "-" (did not run) or a decimal result; anything else is no result.
bool step_result(const std::string& text, bool& ran, long& result) {
    ran = text != "-";
    if (!ran) {
        return true;
    }
    char* end = nullptr;
    result = std::strtol(text.c_str(), &end, 10);
    // An empty value, as in "scan=", would convert to 0 and pass as a clean result, so it is
    // refused here.
    return !text.empty() && *end == '\0';
}

} // namespace

Judgement judge_upload(const ScanEnd& end, const std::string& record, bool record_read) {
    Judgement judgement;
    RecordLine line;
    std::string problem;
    // A record that was not read is never parsed, whatever the string holds.
    const bool parsed = record_read && parse_record(record, line, problem);
    if (!record_read) {
        problem = "no verdict record";
    }
    if (parsed) {
        judgement.steps = line.steps;
    }

    std::vector<std::string> reasons;
    // Only the first cause that applies is named, so a run stopped at the time limit is not also
    // reported by its signal. Statuses 0 to 4 add no reason here and leave the decision to the
    // record.
    if (!end.started) {
        reasons.push_back("KRO-SCAN could not be started");
    } else if (end.timed_out) {
        reasons.push_back("KRO-SCAN ran past the time limit");
    } else if (end.signal != 0) {
        reasons.push_back("KRO-SCAN was ended by signal " + std::to_string(end.signal));
    } else if (end.exit_code < 0 || end.exit_code > 4) {
        reasons.push_back("KRO-SCAN ended with status " + std::to_string(end.exit_code));
    }
    if (!parsed) {
        reasons.push_back(problem);
    } else {
        if (line.fields["path"] != "ok") {
            reasons.push_back("path " + line.fields["path"]);
        }
        // The test and the scan must have run and passed; the nested search
        // must have passed where it ran.
        const struct {
            const char* key;
            const char* label;
            bool must_run;
        } checks[] = {{"test", "test", true},
                      {"scan", "virus scan", true},
                      {"nested", "nested archive", false}};
        for (const auto& check : checks) {
            bool ran = false;
            long result = 0;
            if (!step_result(line.fields[check.key], ran, result)) {
                reasons.push_back(std::string("unreadable ") + check.label + " result");
            } else if (ran && result != 0) {
                // "scan=2" gives "virus scan 2".
                reasons.push_back(std::string(check.label) + " " + std::to_string(result));
            } else if (!ran && check.must_run && reasons.empty()) {
                // A step that did not run is named only when nothing before it explains why:
                // "test=-" and "scan=-" after a good path give just "no test". The upload is
                // refused either way, because a reason is already listed.
                reasons.push_back(std::string("no ") + check.label);
            }
        }
        if (line.fields["outcome"] == "removed") {
            reasons.push_back("removed by KRO-SCAN");
        }
    }
    judgement.keep = reasons.empty();
    for (const std::string& reason : reasons) {
        judgement.reason += (judgement.reason.empty() ? "" : ", ") + reason;
    }
    return judgement;
}
