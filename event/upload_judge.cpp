#include "event/upload_judge.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <unistd.h>

#include "event/event_log.h"
#include "event/scanner_run.h"
#include "event/unscanned_kinds.h"
#include "platform/dos/paths.h"
#include "platform/posix/read_file.h"
#include "protocol/environment.h"

namespace {

void set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

// KRO-SCAN passed the upload. For the kinds it passes without looking at
// their bytes the event decides itself: SCAN on the file, with what is left
// of the event's time limit, or no stay at all.
Judgement judge_by_kind(const std::string& upload_dir, const std::string& file_name,
                        ScannerStart start, const Judgement& passed,
                        std::chrono::steady_clock::time_point began,
                        const std::string& notes_path) {
    std::vector<std::string> viruses;
    Judgement judgement;
    switch (rule_for_upload(file_name)) {
    case KindRule::as_judged:
        return passed;
    case KindRule::refuse:
        judgement.reason = refused_kind_reason;
        return judgement;
    case KindRule::scan_file:
        break;
    }
    // Whole seconds left, rounded down: KRO-SCAN and SCAN together never
    // take longer than the limit.
    const long long spent_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - began)
                                   .count();
    const long long left_s = (static_cast<long long>(start.timeout_s) * 1000 - spent_ms) / 1000;
    ScanEnd end;
    if (spent_ms < 0 || left_s <= 0) {
        end.started = true;
        end.timed_out = true;
    } else {
        start.timeout_s = static_cast<unsigned>(left_s);
        start.caller_fd = -1; // the caller already saw the steps
        // SCAN takes DOS paths: a name that is no 8.3 name (a long one, a
        // blank in it) is reached by the name DOS sees it under, as
        // KRO-SCAN reaches it.
        char dos_name[16] = {};
        if (dos::dos_name_of(upload_dir.c_str(), file_name.c_str(), dos_name, sizeof dos_name) ==
            0) {
            start.argument = std::string(1, upload_drive) + ":\\" + dos_name;
        }
        end = run_file_scan(start);
        relay_tool_notes(notes_path, viruses);
    }
    judgement = judge_file_scan(end);
    judgement.viruses = viruses;
    if (judgement.keep) {
        judgement.steps = passed.steps + ", SCAN 0";
    }
    return judgement;
}

} // namespace

Judgement judge_with_scanner(const JudgeRun& run) {
    Judgement judgement;
    const std::string verdict_name = "VERDICT." + run.node_text;
    const std::string verdict_path = run.home + "/" + verdict_name;
    const std::string notes_path = run.home + "/NOTES." + run.node_text;
    unlink(notes_path.c_str());
    if (unlink(verdict_path.c_str()) != 0 && errno != ENOENT) {
        judgement.reason = "cannot remove an old " + verdict_path;
        return judgement;
    }
    set(protocol::instance_variable, std::to_string(run.instance));
    set(protocol::drive_variable(upload_drive).text, run.upload_dir);
    if (!run.gfiles_dir.empty()) {
        set(protocol::drive_variable(gfiles_drive).text, run.gfiles_dir);
    }
    const bool caller = run.caller_fd >= 0 && run.com_port >= 1 && run.com_port <= 8;
    if (caller) {
        set(protocol::com_variable(run.com_port).text, run.caller_link);
    }
    set(protocol::verdict_variable, verdict_name);
    set(protocol::tool_notes_variable, notes_path);
    ScannerStart start;
    start.home = run.home;
    start.argument = std::string(1, upload_drive) + ":\\" + run.file_name;
    start.caller_fd = caller ? run.caller_fd : -1;
    start.timeout_s = run.timeout_s;
    const auto began = std::chrono::steady_clock::now();
    const ScanEnd end = run_scanner(start);
    std::vector<std::string> viruses;
    relay_tool_notes(notes_path, viruses);
    std::string record;
    const bool record_read =
        posix::read_file_start(verdict_path, 64 * 1024, record, posix::read_any_file) == 0;
    judgement = judge_upload(end, record, record_read);
    judgement.viruses = viruses;
    unlink(verdict_path.c_str());
    if (judgement.keep) {
        judgement =
            judge_by_kind(run.upload_dir, run.file_name, start, judgement, began, notes_path);
    }
    return judgement;
}
