// kro-wwiv5-event: the upload event of a WWIV 5 board.
//
// WWIV 5 runs it after each uploaded file and then looks only at whether
// the file is still there: gone, the upload is refused and left out of the
// file area; there, it is listed. The exit status is never read. So the
// event first moves the upload out of WWIV's sight into the scanner's home
// (event/upload_hold.h), runs KRO-SCAN on it there with the caller on the
// line, reads the verdict record KRO-SCAN writes, and puts back only an
// upload that was tested and scanned clean; every other goes to the
// board's quarantine. Killed at any moment, it leaves nothing listed. It
// lives in the scanner's home inside the board, beside KRO-SCAN.EXE and
// the adapters, where kro-install put it.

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
#include "protocol/environment.h"
#include "protocol/scanner_home.h"
#include "wwiv5_event/chain_copy.h"
#include "wwiv5_event/event_call.h"

namespace {

constexpr char program_name[] = "kro-wwiv5-event";

// The caller's socket, KRO-SCAN's standard input, is a raw telnet
// connection: a 255 that KRO-SCAN sends goes out doubled, and the caller's
// own negotiation arrives as no key.
std::string caller_link() {
    return protocol::telnet_link_prefix + std::to_string(STDIN_FILENO);
}

} // namespace

int main(int argc, char** argv) {
    // First: no file may take a closed standard handle's place, and a
    // caller who hangs up must not stop the verdict.
    dos::init_process();

    EventCall call;
    std::string problem;
    if (read_event_call(argc, argv, call, problem) != 0) {
        tell_sysop(program_name, problem);
        return 2;
    }
    const std::string upload = upload_path(call);
    struct stat info {};
    if (lstat(upload.c_str(), &info) != 0) {
        return 0; // nothing there: WWIV keeps nothing
    }

    // The board's settings before anything else that reads one: the time
    // limit and the quarantine's place come from them.
    const std::string home = posix::own_directory();
    const EventSettings settings = home.empty() ? EventSettings{} : load_event_settings(home);
    const std::string quarantine_dir = home.empty() ? home : settings.quarantine_dir;
    const unsigned timeout_s = event_timeout_s();
    protocol::QuarantineRecord about;
    about.node = call.instance > 1 ? call.instance : 1;
    about.board = protocol::board_wwiv5;
    about.from = call.upload_dir;
    while (about.from.size() > 1 && about.from.back() == '/') {
        about.from.pop_back();
    }
    QuarantineEntry entry{quarantine_dir, call.node_text, call.file_name, about};

    // Out of WWIV's sight first: from here on, whenever the event ends,
    // nothing unjudged stays listed.
    UploadHold hold;
    std::vector<std::string> recovered;
    Judgement judgement;
    bool held = false;
    if (home.empty()) {
        judgement.reason = "the scanner's home cannot be found";
    } else if (!S_ISREG(info.st_mode)) {
        judgement.reason = "not a plain file";
    } else if (open_hold(home, call.node_text, timeout_s, entry, recovered, hold, problem) != 0 ||
               hold_upload(hold, upload, problem) != 0) {
        judgement.reason = problem;
    } else {
        held = true;
    }

    ChainFacts facts;
    if (!home.empty()) {
        char chain_name[16] = {};
        name_session_file(call.instance, chain_name, sizeof chain_name);
        if (copy_chain_file(call.chain_file, home + "/" + chain_name, facts, problem) != 0) {
            if (held) {
                judgement.reason = problem;
                held = false;
            }
        }
    }
    if (held && !settings_reason(settings).empty()) {
        judgement.reason = settings_reason(settings);
        held = false; // never judged with a setting the file could not give
    }
    if (held) {
        JudgeRun run;
        run.home = home;
        run.upload_dir = hold.dir;
        run.file_name = hold.name;
        run.instance = call.instance;
        run.node_text = call.node_text;
        run.gfiles_dir = facts.gfiles_dir;
        if (call.socket_fd >= 0 && facts.remote) {
            run.com_port = facts.com_port;
            run.caller_link = caller_link();
            run.caller_fd = call.socket_fd;
        }
        run.timeout_s = timeout_s;
        judgement = judge_with_scanner(run);
    }

    UploadSettlement settlement;
    settlement.program = program_name;
    settlement.node = "node " + std::to_string(call.instance > 1 ? call.instance : 1);
    if (!facts.gfiles_dir.empty() && !facts.log_name.empty()) {
        settlement.log_path = facts.gfiles_dir + "/" + facts.log_name;
    }
    tell_sysop_lines(program_name, settlement.log_path, settlement.node, settings.problems);
    tell_sysop_lines(program_name, settlement.log_path, settlement.node, recovered);
    settlement.upload = upload;
    settlement.file_name = call.file_name;
    settlement.quarantine_dir = quarantine_dir;
    settlement.node_text = call.node_text;
    settlement.hold = hold.lock_fd >= 0 ? &hold : nullptr;
    settlement.about = about;
    settlement.about.alias = facts.alias;
    settlement.about.user = facts.user;
    const Settled settled = settle_upload(settlement, judgement);
    close_hold(hold);
    return settled == Settled::stayed || settled == Settled::quarantined ? 0 : 1;
}
