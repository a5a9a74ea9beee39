// kro-status-event: the upload event of a board that judges an upload by
// a tester's exit status (Synchronet's "testable file" commands).
//
// The board runs a tester line after each upload and keeps the file only
// when the line answers 0; on any other status it deletes the file. A
// tester killed by a signal reads as 0 there. So the event answers 0 only
// for an upload that was tested and scanned clean, as the WWIV 5 event
// judges (event/), and holds the upload out of the board's sight while it
// judges (event/upload_hold.h): killed at any moment, it leaves no
// unjudged file in place. A second line, "--confirm", then answers 0 only
// when the first one put this very upload back (pass_token.h), so a
// killed judge ends in a refusal instead of a record without a file.
//
// Everything not passed is kept in the quarantine before the event answers
// non-zero, with a record of the caller (from the board's user base), the
// node and the file directory it came from, which kro-quarantine releases
// it by. The board's settings file is read before each upload, as the WWIV
// 5 event reads it; while a line of it cannot be read, no upload is judged.
// It lives in the scanner's home, beside KRO-SCAN.EXE and the adapters,
// where kro-install --synchronet put it.

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "driver/instance.h"
#include "event/event_log.h"
#include "event/event_settings.h"
#include "event/quarantine.h"
#include "event/scanner_run.h"
#include "event/upload_hold.h"
#include "event/upload_judge.h"
#include "event/upload_outcome.h"
#include "platform/dos/process.h"
#include "platform/posix/own_directory.h"
#include "platform/posix/read_file.h"
#include "protocol/environment.h"
#include "protocol/quarantine_record.h"
#include "protocol/scanner_home.h"
#include "status_event/pass_token.h"
#include "status_event/sbbs_ini.h"
#include "status_event/sbbs_places.h"
#include "status_event/session_chain.h"
#include "status_event/status_call.h"
#include "status_event/user_record.h"

namespace {

// Synchronet puts the program's name before each line of its standard
// error in the board's log itself.
constexpr char program_name[] = "";

// KRO-SCAN's report and the event's own lines, in the text directory.
constexpr char log_name[] = "KRO-SCAN.LOG";

// The board's statuses: 0 keeps the upload, anything else deletes it.
constexpr int status_pass = 0;
constexpr int status_refuse = 1;
constexpr int status_bad_call = 2;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The board's own name and its sysop's, for the caller's closing lines.
void board_names(ChainValues& values) {
    std::string ini;
    const std::string ctrl = environment("SBBSCTRL");
    if (!ctrl.empty()) {
        posix::read_file_start(ctrl + "/main.ini", 1024 * 1024, ini);
    }
    values.bbs_name = sbbs::ini_value(ini, "", "name", "the board");
    values.sysop_name = sbbs::ini_value(ini, "", "operator", "the sysop");
}

struct Event {
    StatusCall call;
    std::string home;
    EventSettings settings; // read before anything that takes a setting
    UploadSettlement settlement;
    UploadHold hold;
};

// The upload's entry in the quarantine: the board, the node, the directory
// it came from and the board's code for it (the caller comes later, from
// the user base).
protocol::QuarantineRecord about_upload(const StatusCall& call) {
    protocol::QuarantineRecord about;
    about.board = protocol::board_synchronet;
    about.node = call.instance;
    about.from = call.upload.substr(0, call.upload.rfind('/'));
    if (about.from.empty()) {
        about.from = "/";
    }
    sbbs::BoardPlaces places;
    std::string problem;
    const std::string ctrl = environment("SBBSCTRL");
    if (!ctrl.empty() && sbbs::read_board_places(ctrl, places, problem) == 0) {
        if (const sbbs::FileDirectory* dir = sbbs::directory_at(places, about.from)) {
            about.area = dir->code;
        }
    }
    return about;
}

QuarantineEntry quarantine_entry(const Event& e) {
    return QuarantineEntry{e.settings.quarantine_dir, e.call.node_text, e.call.file_name,
                           e.settlement.about};
}

void tell_sysop_lines(const Event& e, const std::vector<std::string>& lines) {
    ::tell_sysop_lines(program_name, e.settlement.log_path, e.settlement.node, lines);
}

// The first line: the upload held, judged, put back only on a pass.
int judge(Event& e, Judgement judgement) {
    const StatusCall& call = e.call;
    const std::string token = pass_token_path(e.home, call.node_text);
    drop_pass_token(token);
    tell_sysop_lines(e, e.settings.problems);
    std::vector<std::string> recovered;
    std::string problem;
    bool held = false;
    if (judgement.reason.empty()) {
        struct stat info {};
        if (lstat(call.upload.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            judgement.reason = "not a plain file";
        } else if (open_hold(e.home, call.node_text, event_timeout_s(), quarantine_entry(e),
                             recovered, e.hold, problem) != 0 ||
                   hold_upload(e.hold, call.upload, problem) != 0) {
            judgement.reason = problem;
        } else {
            held = true;
        }
    }
    tell_sysop_lines(e, recovered);
    ChainValues values;
    if (call.user_number > 0) {
        SbbsUser user;
        if (read_sbbs_user(environment("SBBSDATA"), call.user_number, user, problem) == 0) {
            values.alias = user.alias;
            values.real_name = user.real_name;
            values.level = user.level;
            values.ansi = user.ansi;
            e.settlement.about.alias = user.alias;
        } else {
            // Only the logs and the caller's screen name the caller: the
            // judgement goes on without the name.
            values.alias = "user #" + std::to_string(call.user_number);
            tell_sysop(program_name, e.settlement.node + ": " + problem);
        }
        e.settlement.about.user = call.user_number;
    }
    if (held && !settings_reason(e.settings).empty()) {
        judgement.reason = settings_reason(e.settings);
        held = false; // never judged with a setting the file could not give
    }
    if (held) {
        values.user_number = call.user_number;
        values.remote = call.caller_fd >= 0;
        values.log_name = log_name;
        board_names(values);
        char chain_name[16] = {};
        name_session_file(call.instance, chain_name, sizeof chain_name);
        if (write_chain_file(e.home + "/" + chain_name, values, problem) != 0) {
            judgement.reason = problem;
        } else {
            JudgeRun run;
            run.home = e.home;
            run.upload_dir = e.hold.dir;
            run.file_name = e.hold.name;
            run.instance = call.instance;
            run.node_text = call.node_text;
            run.gfiles_dir = call.text_dir;
            if (call.caller_fd >= 0) {
                // The node's relay to the caller: the board puts what comes
                // in on the caller's line itself, 255s doubled for telnet.
                run.com_port = 1;
                run.caller_link = std::string(protocol::fd_link_prefix) + "0";
                run.caller_fd = call.caller_fd;
            }
            run.timeout_s = event_timeout_s();
            judgement = judge_with_scanner(run);
        }
    }
    e.settlement.hold = e.hold.lock_fd >= 0 ? &e.hold : nullptr;
    const Settled settled = settle_upload(e.settlement, judgement);
    close_hold(e.hold);
    if (settled != Settled::stayed) {
        return status_refuse;
    }
    if (write_pass_token(token, call.upload, problem) != 0) {
        tell_sysop(program_name, e.settlement.node + ": " + call.file_name +
                                     " passed, but the check after it will refuse it: " + problem);
    }
    return status_pass;
}

// The second line: passes only the upload the first one put back.
int confirm(Event& e, Judgement judgement) {
    const StatusCall& call = e.call;
    std::vector<std::string> recovered;
    std::string problem;
    if (judgement.reason.empty() &&
        open_hold(e.home, call.node_text, event_timeout_s(), quarantine_entry(e), recovered, e.hold,
                  problem) != 0) {
        judgement.reason = problem;
    }
    tell_sysop_lines(e, recovered);
    const bool passed = judgement.reason.empty() &&
                        take_pass_token(pass_token_path(e.home, call.node_text), call.upload);
    close_hold(e.hold);
    if (passed) {
        return status_pass;
    }
    struct stat info {};
    if (lstat(call.upload.c_str(), &info) != 0) {
        tell_sysop_lines(e, {call.file_name +
                             " refused: it was never passed (the scan before was ended; what "
                             "it held goes to the quarantine)"});
        return status_refuse;
    }
    if (judgement.reason.empty()) {
        judgement.reason = "never judged: the scan before this check was ended";
    }
    settle_upload(e.settlement, judgement);
    return status_refuse;
}

} // namespace

int main(int argc, char** argv) {
    dos::init_process(); // a caller who hangs up must not stop the verdict

    Event e;
    std::string problem;
    const int read = read_status_call(argc, argv, e.call, problem);
    if (read < 0) {
        tell_sysop(program_name, problem);
        return status_bad_call;
    }
    Judgement judgement;
    if (read > 0) {
        judgement.reason = problem;
    }
    e.home = posix::own_directory();
    if (e.home.empty() && judgement.reason.empty()) {
        judgement.reason = "the scanner's home cannot be found";
    }
    // The board's settings before anything that reads one: the time limit
    // and the quarantine's place come from them.
    if (!e.home.empty()) {
        e.settings = load_event_settings(e.home);
    }
    UploadSettlement& s = e.settlement;
    s.program = program_name;
    s.node = "node " + std::to_string(e.call.instance);
    s.log_path = read == 0 ? e.call.text_dir + "/" + log_name : std::string();
    s.upload = e.call.upload;
    s.file_name = e.call.file_name;
    s.quarantine_dir = e.settings.quarantine_dir;
    s.node_text = e.call.node_text;
    s.about = about_upload(e.call);
    return e.call.confirm ? confirm(e, judgement) : judge(e, judgement);
}
