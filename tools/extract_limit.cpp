/*
 * Keeps the account of what an extraction may still write. A budget starts full from the
 * environment, is checked against declared amounts and is charged with what was written. Once it
 * is marked exceeded nothing here clears the mark, so each later check fails, even for an amount
 * that would fit. A running tool's output is measured on disk instead and held against what is
 * left, without charging it.
 */
#include "tools/extract_limit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace tools {

namespace {

constexpr unsigned long long megabyte = 1024ULL * 1024ULL;
// Far past any disk, and still no overflow when counted in bytes.
constexpr unsigned long long largest_limit_mb = 1ULL << 30;

unsigned long long limit_from_environment() {
    const char* text = getenv("KROSCAN_EXTRACT_LIMIT_MB");
    if (text == nullptr || *text == '\0') {
        return default_extract_limit_mb;
    }
    char* end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    // strtoull stops at the first character it cannot use, so "12x" leaves end at the x and is
    // refused. It would take "-1" and wrap it to a huge value, hence the look at the sign.
    if (*end != '\0' || value == 0 || value > largest_limit_mb || text[0] == '-') {
        fprintf(stderr, "KROSCAN_EXTRACT_LIMIT_MB=%s is no number of megabytes; %llu it is\n", text,
                default_extract_limit_mb);
        return default_extract_limit_mb;
    }
    return value;
}

} // namespace

void budget_exceeded(ExtractBudget& budget) {
    if (!budget.exceeded) {
        fprintf(stderr,
                "extraction stopped: more than %llu MB or %lu files "
                "(KROSCAN_EXTRACT_LIMIT_MB)\n",
                budget.limit_mb, extract_member_cap);
    }
    budget.exceeded = true;
}

ExtractBudget extraction_budget() {
    ExtractBudget budget;
    budget.limit_mb = limit_from_environment();
    // At the largest limit this is 2^30 * 2^20 = 2^50, well inside 64 bits.
    budget.bytes_left = budget.limit_mb * megabyte;
    budget.members_left = extract_member_cap;
    return budget;
}

bool budget_allows(ExtractBudget& budget, unsigned long long bytes, unsigned long members) {
    if (budget.exceeded || bytes > budget.bytes_left || members > budget.members_left) {
        budget_exceeded(budget);
        return false;
    }
    return true;
}

bool budget_take(ExtractBudget& budget, unsigned long long bytes, unsigned long members) {
    if (!budget_allows(budget, bytes, members)) {
        return false;
    }
    // The check above has shown that neither subtraction can wrap below zero.
    budget.bytes_left -= bytes;
    budget.members_left -= members;
    return true;
}

unsigned long long file_cap(const ExtractBudget& budget) {
    return budget.bytes_left + 1;
}

// Adds to the caller's counters, which is how the recursion sums up; they must start at zero. A
// directory that cannot be opened adds nothing.
void tree_usage(const std::string& directory, unsigned long long& bytes, unsigned long& files) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        std::string path = directory + "/" + entry->d_name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            tree_usage(path, bytes, files);
        } else if (S_ISREG(info.st_mode)) {
            bytes += static_cast<unsigned long long>(info.st_size);
            ++files;
        }
    }
    closedir(dir);
}

// Only compares: neither the counters nor the exceeded mark change here.
bool staging_within_budget(void* watch) {
    const StagingWatch& staging = *static_cast<const StagingWatch*>(watch);
    unsigned long long bytes = 0;
    unsigned long files = 0;
    tree_usage(*staging.directory, bytes, files);
    return bytes <= staging.budget->bytes_left && files <= staging.budget->members_left;
}

} // namespace tools
