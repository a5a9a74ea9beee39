/*
 * Decides by an upload's name whether KRO-SCAN's verdict is enough for it, and turns the end of a
 * SCAN run into leave to stay or a reason against it.
 */
#include "event/unscanned_kinds.h"

#include "archive/upload_kinds.h"
#include "protocol/exit_codes.h"

KindRule rule_for_upload(const std::string& file_name) {
    // classify_upload upper-cases what it is given: it gets a copy.
    std::string name = file_name;
    switch (classify_upload(name.data())) {
    case UploadKind::other:
    case UploadKind::gif:
        return KindRule::scan_file;
    case UploadKind::arc:
        return KindRule::refuse;
    // A kind added to UploadKind lands here until it gets a case of its own, and KRO-SCAN's
    // verdict then stands for it.
    default:
        return KindRule::as_judged;
    }
}

Judgement judge_file_scan(const ScanEnd& end) {
    Judgement judgement;
    // The exit code comes last because it means something only when SCAN ended by itself and in
    // time: after a signal, run_in_home sets it to -1.
    if (!end.started) {
        judgement.reason = "could not be scanned (SCAN could not be started)";
    } else if (end.timed_out) {
        judgement.reason = "could not be scanned (SCAN ran past the time limit)";
    } else if (end.signal != 0) {
        judgement.reason =
            "could not be scanned (SCAN was ended by signal " + std::to_string(end.signal) + ")";
    } else if (end.exit_code == protocol::scan_clean) {
        judgement.keep = true;
    } else if (end.exit_code == protocol::scan_virus) {
        judgement.reason = "virus found by SCAN";
    } else if (end.exit_code == protocol::scan_uncertified) {
        judgement.reason = "uncertified by SCAN";
    } else {
        judgement.reason =
            "could not be scanned (SCAN ended with " + std::to_string(end.exit_code) + ")";
    }
    return judgement;
}
