/*
 * Carries out a judgement on one upload and reports the result to the sysop. A pass is tried
 * first; if the release fails, the judgement is rewritten as a failure and runs on through the
 * same steps as one. A held upload is then quarantined out of the hold, one never held from its
 * own path, with deletion as the last resort.
 */
#include "event/upload_outcome.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "event/event_log.h"
#include "event/quarantine.h"

namespace {

void tell(const UploadSettlement& s, const std::string& line) {
    append_sysop_log(s.log_path, "(*) " + line);
    tell_sysop(s.program, s.node + ": " + line);
}

} // namespace

Settled settle_upload(const UploadSettlement& s, const Judgement& judged) {
    Judgement judgement = judged;
    const bool held = s.hold != nullptr && s.hold->held;
    std::string problem;
    if (judgement.keep) {
        // With nothing held there is nothing to move back, so 0 stands for a release that worked.
        const int released = held ? release_upload(*s.hold, problem) : 0;
        if (released == 0) {
            tell_sysop(s.program,
                       s.node + ": " + s.file_name + " passed (" + judgement.steps + ")");
            return Settled::stayed;
        }
        judgement.keep = false;
        judgement.reason =
            released > 0 ? "passed, but a file of that name came into the upload directory while "
                           "it was judged"
                         : "passed, but " + problem;
    }
    QuarantineEntry entry{s.quarantine_dir, s.node_text, s.file_name, s.about};
    entry.about.why = judgement.reason;
    entry.about.viruses = judgement.viruses;
    std::string where;
    // The reason already carries the release's text; left here, it could show up again in the
    // quarantine messages.
    problem.clear();
    if (held) {
        if (quarantine_held(*s.hold, entry, where, problem) == 0) {
            tell(s, s.file_name + " failed (" + judgement.reason + "), quarantined: " + where +
                        (problem.empty() ? "" : "; " + problem));
            return Settled::quarantined;
        }
        tell(s, s.file_name + " failed (" + judgement.reason + "), could not be quarantined (" +
                    problem + "), held at " + held_path(*s.hold));
        // Returning here keeps a held upload away from the unlink below, which is only for one
        // that was never held.
        return Settled::held_back;
    }
    // What was uploaded, where it lies.
    const int kept =
        s.quarantine_dir.empty() ? -1 : quarantine_file(s.upload, entry, where, problem);
    if (kept == 0) {
        tell(s, s.file_name + " failed (" + judgement.reason + "), quarantined: " + where +
                    (problem.empty() ? "" : "; " + problem));
        return Settled::quarantined;
    }
    // Above 0 the bytes are kept but the original could not be removed, so the result is left, not
    // quarantined.
    if (kept > 0) {
        tell(s, s.file_name + " failed (" + judgement.reason + "), quarantined: " + where +
                    ", but NOT REMOVED (" + problem + ")");
        return Settled::left;
    }
    // Kept nowhere: the file area must not keep it either.
    const bool removed = unlink(s.upload.c_str()) == 0 || errno == ENOENT;
    // A file that is already gone (ENOENT) counts as deleted.
    tell(s, s.file_name + " failed (" + judgement.reason + "), could not be quarantined (" +
                problem + "), " +
                (removed ? "deleted" : "NOT REMOVED: " + std::string(strerror(errno))));
    return removed ? Settled::deleted : Settled::left;
}
