/*
 * Extracts a planned archive one member at a time: the caller's step runs the tool into a slot of
 * its own, and the result is charged to the upload's budget, compared with the plan and moved into
 * the target. A note against the extraction is opened before any tool runs and withdrawn at the
 * very end, only if nothing was doubted. An early stop therefore leaves the note standing with its
 * reasons.
 */
#include "tools/extract/member_extraction.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <dirent.h>

#include <sys/stat.h>

#include "platform/posix/remove_tree.h"
#include "tools/adapters.h"
#include "tools/arc/arc_archive.h"
#include "tools/common/byte_source.h"
#include "tools/extract/extract_limit.h"
#include "tools/extract/safe_extract.h"
#include "tools/extract/uncertified_note.h"

namespace tools {

namespace {

// Whether the one file `path` holds what the plan says of the member.
bool whole(const std::string& path, const PlannedMember& member) {
    struct stat info {};
    // The size is compared first, as it spares reading a file that is already wrong.
    if (lstat(path.c_str(), &info) != 0 ||
        static_cast<unsigned long long>(info.st_size) != member.size) {
        return false;
    }
    if (member.check == PlannedMember::Check::none) {
        return true;
    }
    // Read a piece at a time: a member may be as large as the budget.
    ByteSource file;
    if (file.open(path) != 0 || file.size() != member.size) {
        return false;
    }
    const uint32_t crc = member.check == PlannedMember::Check::crc16 ? file.crc16(0, file.size())
                                                                     : file.crc32(0, file.size());
    // failed() is asked after the CRC is taken, so that a read error on the way is seen too.
    return !file.failed() && crc == member.crc;
}

// Carries the note's reasons and the answer of the whole extraction.
struct Outcome {
    std::string note;
    int code = 0;
    bool doubted = false;

    // The first code stays the answer: if member 2 fails with 3 and the time then runs out, 3 is
    // returned. A tool that reported 0 but left a wrong file counts as archiver_failed.
    void doubt(const std::string& reason, int tool_code = archiver_failed) {
        fprintf(stderr, "%s\n", reason.c_str());
        add_uncertified_reason(note, reason);
        doubted = true;
        if (code == 0) {
            code = tool_code != 0 ? tool_code : archiver_failed;
        }
    }
};

} // namespace

std::string walk_stopped(const std::string& what, size_t read, bool too_many) {
    if (too_many) {
        return "the " + what + " hold more than " + std::to_string(extract_member_cap) +
               " members: past what the upload may extract";
    }
    return "the " + what + " are damaged after member " + std::to_string(read);
}

int extract_member_by_member(const ExtractionPlan& plan, const MemberStep& step) {
    // Has to precede the note and the budget, because for an upload it clears the state directory
    // of notes and ledger.
    begin_extraction(plan.archive, plan.target);
    Outcome outcome;
    if (open_uncertified_note(plan.target, plan.archive, outcome.note) != 0) {
        fprintf(stderr, "cannot note the extraction in %s\n", plan.target.c_str());
        return archiver_failed;
    }
    // Doubts found while planning keep the note in place but do not stop the extraction.
    for (const std::string& reason : plan.doubts) {
        outcome.doubt(reason);
    }
    ExtractBudget budget = extraction_budget(plan.target);
    // Asks about the number of members alone, before any slot is made; nothing is charged yet.
    if (!budget_allows(budget, 0, plan.members.size())) {
        outcome.doubt(std::to_string(plan.members.size()) +
                      " members: past what the upload may extract");
        return outcome.code;
    }
    std::string staging;
    if (make_staging(plan.target, staging) != 0) {
        outcome.doubt("no staging directory");
        return outcome.code;
    }
    for (size_t i = 0; i < plan.members.size(); ++i) {
        const PlannedMember& member = plan.members[i];
        // With 10 members planned and i = 4, four have been handled and 6 are reported as not
        // extracted.
        if (time_spent()) {
            outcome.doubt("time limit: " + std::to_string(plan.members.size() - i) +
                          " members not extracted");
            break;
        }
        // Named by position, so members of the same name cannot meet and the archive's names play
        // no part in the path.
        const std::string slot = staging + "/" + std::to_string(i);
        if (mkdir(slot.c_str(), 0700) != 0) {
            outcome.doubt("no slot for member " + std::to_string(i + 1));
            break;
        }
        ToolIo io;
        io.max_file_bytes = file_cap(budget);
        const ToolRun run = step(i, slot, io);
        const int code = archiver_code(run);
        unsigned long long written = 0;
        unsigned long written_files = 0;
        tree_usage(slot, written, written_files);
        // A run stopped at the size limit is not charged; budget_exceeded marks the upload
        // instead. When budget_take has refused, it has marked the budget already, and the second
        // call tells nothing more.
        if (run.size_limited || !budget_take(budget, written, written_files)) {
            budget_exceeded(budget);
            posix::remove_tree(slot); // a member cut at the limit is no member
            outcome.doubt("past what the upload may extract: " +
                          std::to_string(plan.members.size() - i) + " members not extracted");
            break;
        }
        std::vector<std::string> files;
        regular_files_below(slot, files);
        // No file and several files are both failures, and the count is tested before files[0] is
        // used.
        if (code != 0 || files.size() != 1 || !whole(files[0], member)) {
            outcome.doubt("member " + std::to_string(i + 1) + " did not come out whole", code);
        }
        // An ARC archive is opened neither by the nested search nor by
        // ClamAV: what it holds is never scanned.
        for (const std::string& file : files) {
            if (holds_arc_archive(file)) {
                outcome.doubt("member " + std::to_string(i + 1) +
                              " is an ARC archive, which nothing here looks into");
            }
        }
        // Whatever came out goes to the scanner, whole or not.
        for (const std::string& file : files) {
            if (move_unique(file, plan.target, member.name) != 0) {
                outcome.doubt("member " + std::to_string(i + 1) + " could not be kept");
            }
        }
        posix::remove_tree(slot);
    }
    // Every break in the loop leads here, so the staging directory also goes after an early stop.
    posix::remove_tree(staging);
    // Skipped once the budget is exceeded, when the note already has its reason to stay. An empty
    // answer means there is nothing to doubt.
    if (plan.accounted && !budget.exceeded) {
        if (std::string reason =
                account_for_uncovered(plan.archive, plan.layout, plan.target, budget);
            !reason.empty()) {
            outcome.doubt(reason);
        }
    }
    if (!outcome.doubted) {
        withdraw_uncertified_note(outcome.note);
    }
    return outcome.code;
}

} // namespace tools
