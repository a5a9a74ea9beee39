#include "event/upload_outcome.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "event/event_log.h"
#include "event/quarantine.h"

Settled settle_upload(const UploadSettlement& s, const Judgement& judgement) {
    if (judgement.keep) {
        if (!s.held.empty()) {
            unlink(s.held.c_str());
        }
        tell_sysop(s.program, s.node + ": " + s.file_name + " passed (" + judgement.steps + ")");
        return Settled::stayed;
    }
    // What was uploaded goes to quarantine: the held copy, else the upload.
    std::string where;
    std::string problem;
    bool kept = false;
    if (!s.held.empty()) {
        kept = keep_held_copy(s.held, s.upload, s.quarantine_dir, s.node_text, s.file_name, where,
                              problem) == 0;
        unlink(s.held.c_str());
    }
    if (!kept && !s.quarantine_dir.empty()) {
        kept = move_to_quarantine(s.upload, s.quarantine_dir, s.node_text, s.file_name, where,
                                  problem) == 0;
    }
    if (kept) {
        const std::string line =
            s.file_name + " failed (" + judgement.reason + "), quarantined: " + where;
        append_sysop_log(s.log_path, "(*) " + line);
        tell_sysop(s.program, s.node + ": " + line);
        return Settled::quarantined;
    }
    // Kept nowhere: the file area must not keep it either.
    const bool removed = unlink(s.upload.c_str()) == 0 || errno == ENOENT;
    const std::string line = s.file_name + " failed (" + judgement.reason +
                             "), could not be quarantined (" + problem + "), " +
                             (removed ? "deleted" : "NOT REMOVED: " + std::string(strerror(errno)));
    append_sysop_log(s.log_path, "(*) " + line);
    tell_sysop(s.program, s.node + ": " + line);
    return removed ? Settled::deleted : Settled::left;
}
