#pragma once
// What one extraction may write into the work directory: at most
// KROSCAN_EXTRACT_LIMIT_MB megabytes (1024 when unset or not a number) in
// at most extract_member_cap files. A bomb stops at the limit instead of
// filling the disk until the time limit; the extraction then fails, and
// the archive itself is left for the scanner as after any failure.

#include <string>

namespace tools {

constexpr unsigned long long default_extract_limit_mb = 1024;
constexpr unsigned long extract_member_cap = 20000;

struct ExtractBudget {
    unsigned long long bytes_left = 0;
    unsigned long members_left = 0;
    unsigned long long limit_mb = 0; // for the message
    bool exceeded = false;
};

// A full budget from the environment.
ExtractBudget extraction_budget();

// Whether `members` files declared to hold `bytes` in all still fit; past
// it the budget is marked exceeded and the reason told on stderr.
bool budget_allows(ExtractBudget& budget, unsigned long long bytes, unsigned long members);

// Takes what was written (`bytes` in `members` files) from the budget;
// false, and exceeded, when it did not fit.
bool budget_take(ExtractBudget& budget, unsigned long long bytes, unsigned long members);

// Marks the budget exceeded (a tool was stopped at the size limit) and
// tells why, once.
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
