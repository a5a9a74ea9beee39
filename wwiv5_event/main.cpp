// kro-wwiv5-event: the upload event of a WWIV 5 board.
//
// WWIV 5 runs it after each uploaded file and then looks only at whether
// the file is still there: gone, the upload is refused and left out of the
// file area; there, it is listed. The exit status is never read. So the
// event runs KRO-SCAN on the upload with the caller on the line, reads the
// verdict record KRO-SCAN writes, and moves every upload that was not
// tested and scanned clean into the board's quarantine, out of WWIV's
// sight. It lives in the scanner's home inside the board, beside
// KRO-SCAN.EXE and the adapters, where kro-install put it.

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "driver/instance.h"
#include "platform/dos/process.h"
#include "platform/posix/own_directory.h"
#include "platform/posix/read_file.h"
#include "protocol/environment.h"
#include "protocol/scanner_home.h"
#include "wwiv5_event/chain_copy.h"
#include "wwiv5_event/event_call.h"
#include "wwiv5_event/event_log.h"
#include "wwiv5_event/quarantine.h"
#include "wwiv5_event/scanner_run.h"
#include "wwiv5_event/unscanned_kinds.h"
#include "wwiv5_event/verdict.h"

namespace {

// The drive the upload's directory is mapped to: its path may be of any
// length or depth, the drive's root holds the one name.
constexpr char upload_drive = 'U';

// The caller's socket, KRO-SCAN's standard input, is a raw telnet
// connection: a 255 that KRO-SCAN sends goes out doubled, and the caller's
// own negotiation arrives as no key.
std::string caller_link() {
    return protocol::telnet_link_prefix + std::to_string(STDIN_FILENO);
}

void set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

// KRO-SCAN passed the upload. For the kinds it passes without looking at
// their bytes the event decides itself: SCAN on the file, with what is left
// of the event's time limit, or no stay at all.
Judgement judge_by_kind(const std::string& file_name, ScannerStart start, const Judgement& passed,
                        std::chrono::steady_clock::time_point began,
                        const std::string& notes_path) {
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
        end = run_file_scan(start);
        relay_tool_notes(notes_path);
    }
    judgement = judge_file_scan(end);
    if (judgement.keep) {
        judgement.steps = passed.steps + ", SCAN 0";
    }
    return judgement;
}

} // namespace

int main(int argc, char** argv) {
    // First: no file may take a closed standard handle's place, and a
    // caller who hangs up must not stop the verdict.
    dos::init_process();

    EventCall call;
    std::string problem;
    if (read_event_call(argc, argv, call, problem) != 0) {
        tell_sysop(problem);
        return 2;
    }
    const std::string upload = upload_path(call);
    struct stat info {};
    if (lstat(upload.c_str(), &info) != 0) {
        return 0; // nothing there: WWIV keeps nothing
    }

    const std::string home = posix::own_directory();
    const std::string node = "node " + std::to_string(call.instance > 1 ? call.instance : 1);
    const std::string quarantine_dir = home + "/" + protocol::quarantine_folder;
    ChainFacts facts;
    Judgement judgement;
    std::string held;
    if (home.empty()) {
        judgement.reason = "the scanner's home cannot be found";
    } else if (!S_ISREG(info.st_mode)) {
        judgement.reason = "not a plain file";
    } else if (hold_copy(upload, quarantine_dir, call.node_text, held, problem) != 0) {
        judgement.reason = problem;
        held.clear();
    } else {
        char chain_name[16] = {};
        name_session_file(call.instance, chain_name, sizeof chain_name);
        if (copy_chain_file(call.chain_file, home + "/" + chain_name, facts, problem) != 0) {
            judgement.reason = problem;
        } else {
            const std::string verdict_name = "VERDICT." + call.node_text;
            const std::string verdict_path = home + "/" + verdict_name;
            const std::string notes_path = home + "/NOTES." + call.node_text;
            unlink(notes_path.c_str());
            if (unlink(verdict_path.c_str()) != 0 && errno != ENOENT) {
                judgement.reason = "cannot remove an old " + verdict_path;
            } else {
                set(protocol::instance_variable, std::to_string(call.instance));
                set(protocol::drive_variable(upload_drive).text, call.upload_dir);
                if (!facts.gfiles_dir.empty()) {
                    set(protocol::drive_variable(gfiles_drive).text, facts.gfiles_dir);
                }
                const bool caller = call.socket_fd >= 0 && facts.remote && facts.com_port >= 1 &&
                                    facts.com_port <= 8;
                if (caller) {
                    set(protocol::com_variable(facts.com_port).text, caller_link());
                }
                set(protocol::verdict_variable, verdict_name);
                set(protocol::tool_notes_variable, notes_path);
                ScannerStart start;
                start.home = home;
                start.argument = std::string(1, upload_drive) + ":\\" + call.file_name;
                start.caller_fd = caller ? call.socket_fd : -1;
                start.timeout_s = event_timeout_s();
                const auto began = std::chrono::steady_clock::now();
                const ScanEnd end = run_scanner(start);
                relay_tool_notes(notes_path);
                std::string record;
                const bool record_read = posix::read_file_start(verdict_path, 64 * 1024, record,
                                                                posix::read_any_file) == 0;
                judgement = judge_upload(end, record, record_read);
                unlink(verdict_path.c_str());
                if (judgement.keep) {
                    judgement = judge_by_kind(call.file_name, start, judgement, began, notes_path);
                }
            }
        }
    }

    const std::string log_path = facts.gfiles_dir.empty() || facts.log_name.empty()
                                     ? std::string()
                                     : facts.gfiles_dir + "/" + facts.log_name;
    if (judgement.keep) {
        unlink(held.c_str());
        tell_sysop(node + ": " + call.file_name + " passed (" + judgement.steps + ")");
        return 0;
    }
    // What was uploaded goes to quarantine: the held copy, else the upload.
    std::string where;
    bool kept = false;
    if (!held.empty()) {
        kept = keep_held_copy(held, upload, quarantine_dir, call.node_text, call.file_name, where,
                              problem) == 0;
        unlink(held.c_str());
    }
    if (!kept && !home.empty()) {
        kept = move_to_quarantine(upload, quarantine_dir, call.node_text, call.file_name, where,
                                  problem) == 0;
    }
    if (kept) {
        const std::string line =
            call.file_name + " failed (" + judgement.reason + "), quarantined: " + where;
        append_sysop_log(log_path, "(*) " + line);
        tell_sysop(node + ": " + line);
        return 0;
    }
    // Kept nowhere: the file area must not keep it either.
    const bool removed = unlink(upload.c_str()) == 0 || errno == ENOENT;
    const std::string line = call.file_name + " failed (" + judgement.reason +
                             "), could not be quarantined (" + problem + "), " +
                             (removed ? "deleted" : "NOT REMOVED: " + std::string(strerror(errno)));
    append_sysop_log(log_path, "(*) " + line);
    tell_sysop(node + ": " + line);
    return 1;
}
