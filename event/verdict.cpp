/*
 * Weighs how the scanner run ended against the verdict record it wrote. Each objection found is
 * added to one list, first from the run, then from the record; the upload is kept only if that
 * list stays empty, and otherwise the list becomes the reason text. The order matters, because a
 * later check looks at whether anything was listed before it.
 */
#include "event/verdict.h"

#include <string>
#include <vector>

#include "protocol/exit_codes.h"
#include "protocol/verdict_line.h"

namespace {

// The event's words for a record that is no verdict line.
const char* read_problem(protocol::VerdictRead read) {
    return read == protocol::VerdictRead::empty ? "no verdict record"
                                                : "a verdict record of another form";
}

} // namespace

Judgement judge_upload(const ScanEnd& end, const std::string& record, bool record_read) {
    Judgement judgement;
    protocol::ReadVerdict line;
    // A record that could not be read is treated as an empty one, so it counts against the upload.
    const protocol::VerdictRead read =
        record_read ? protocol::read_verdict_line(record, line) : protocol::VerdictRead::empty;
    const bool parsed = read == protocol::VerdictRead::line;
    if (parsed) {
        judgement.steps = line.steps;
    }

    std::vector<std::string> reasons;
    // Only the first match is listed, so a run stopped at the time limit is reported as that even
    // if a signal is set too. Statuses from 0 to exit_ad_removal add nothing here: the record
    // decides about them.
    if (!end.started) {
        reasons.push_back("KRO-SCAN could not be started");
    } else if (end.timed_out) {
        reasons.push_back("KRO-SCAN ran past the time limit");
    } else if (end.signal != 0) {
        reasons.push_back("KRO-SCAN was ended by signal " + std::to_string(end.signal));
    } else if (end.exit_code < 0 || end.exit_code > protocol::exit_ad_removal) {
        // Past every stage's own status: the run itself failed (settings
        // record, no file name), or it was no status of KRO-SCAN's.
        reasons.push_back("KRO-SCAN ended with status " + std::to_string(end.exit_code));
    }
    if (!parsed) {
        reasons.push_back(read_problem(read));
    } else {
        if (line.fields[protocol::verdict_path] != protocol::path_ok) {
            reasons.push_back("path " + line.fields[protocol::verdict_path]);
        }
        // The test and the scan must have run and passed; the nested search
        // must have passed where it ran.
        const struct {
            const char* key;
            const char* label;
            bool must_run;
        } checks[] = {{protocol::verdict_test, "test", true},
                      {protocol::verdict_scan, "virus scan", true},
                      {protocol::verdict_nested, "nested archive", false}};
        for (const auto& check : checks) {
            protocol::VerdictStep step;
            if (!protocol::read_verdict_step(line.fields[check.key], step)) {
                reasons.push_back(std::string("unreadable ") + check.label + " result");
            } else if (step.ran && step.result != 0) {
                // A required step that did not run is listed only when nothing else is. With test
                // result 1 and no scan, the reason is just "test 1"; with test result 0 and no
                // scan, it is "no virus scan".
                reasons.push_back(std::string(check.label) + " " + std::to_string(step.result));
            } else if (!step.ran && check.must_run && reasons.empty()) {
                reasons.push_back(std::string("no ") + check.label);
            }
        }
        // This counts even when every step above passed.
        if (line.fields[protocol::verdict_outcome] == protocol::outcome_removed) {
            reasons.push_back("removed by KRO-SCAN");
        }
    }
    judgement.keep = reasons.empty();
    for (const std::string& reason : reasons) {
        judgement.reason += (judgement.reason.empty() ? "" : ", ") + reason;
    }
    return judgement;
}
