#pragma once
// What the extractions of one upload may write into the work directory, all
// of them together, nested archives included: at most
// KROSCAN_EXTRACT_LIMIT_MB megabytes (1024 when unset or not a number) in
// at most extract_member_cap files. A bomb stops at the limit instead of
// filling the disk until the time limit; the extraction then fails, and
// the archive itself is left for the scanner as after any failure.
//
// What the upload has used so far is kept in a ledger in the work
// directory's state directory (work_state_directory), which every
// extraction into that directory reads and adds to; the program removes
// the state directory before each upload, so the ledger is the upload's.

#include <string>

#include "protocol/board_settings.h"

namespace tools {

constexpr unsigned long long default_extract_limit_mb = protocol::extract_limit_setting.fallback;
constexpr unsigned long extract_member_cap = 20000;

struct ExtractBudget {
    unsigned long long bytes_left = 0;
    unsigned long members_left = 0;
    unsigned long long limit_mb = 0; // for the message
    bool exceeded = false;
    std::string ledger; // host path of the upload's ledger; empty: this budget alone
};

// Called before an extraction of `archive` into `work_dir` (host paths)
// opens its note or reads its budget: an archive from outside the work
// directory is an upload, whose extraction is the upload's first, so what
// an earlier upload left in the state directory (notes, the ledger) goes,
// but for the note the program left for this extraction and the upload's
// clock (upload_clock.h), which the upload's own test started before it.
// A nested archive (one that lies in the work directory) changes nothing.
void begin_extraction(const std::string& archive, const std::string& work_dir);

// A full budget from the environment, for one extraction alone.
ExtractBudget extraction_budget();

// What is left of the upload's budget for an extraction into `work_dir`
// (a host path). A ledger that cannot be read or written leaves nothing:
// the budget is exceeded from the start.
ExtractBudget extraction_budget(const std::string& work_dir);

// Whether `members` files declared to hold `bytes` in all still fit; past
// it the budget is marked exceeded and the reason told on stderr.
bool budget_allows(ExtractBudget& budget, unsigned long long bytes, unsigned long members);

// Takes what was written (`bytes` in `members` files) from the budget and
// from its ledger; false, and exceeded, when it did not fit. Past the
// limit the ledger stays exceeded for every later extraction of the upload.
bool budget_take(ExtractBudget& budget, unsigned long long bytes, unsigned long members);

// Marks the budget exceeded (a tool was stopped at the size limit) and
// tells why, once; the ledger keeps it.
void budget_exceeded(ExtractBudget& budget);

// The size limit for the next tool's files: one byte more than is left,
// so that a file that reaches it shows that the tool wanted more.
unsigned long long file_cap(const ExtractBudget& budget);

// Bytes and regular files below `directory` (links never followed).
void tree_usage(const std::string& directory, unsigned long long& bytes, unsigned long& files);

// A directory that one tool fills while it runs, and the budget it must
// stay within (ToolIo.keep_going with a StagingWatch as context).
struct StagingWatch {
    const std::string* directory = nullptr;
    const ExtractBudget* budget = nullptr;
};
bool staging_within_budget(void* watch);

} // namespace tools
