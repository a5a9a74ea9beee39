/*
 * Keeps one running total of what all extractions of an upload write, as a line of text in a
 * ledger that is read and rewritten under an exclusive lock. An extraction first calls
 * begin_extraction, which drops an earlier upload's ledger, then reads its budget from what the
 * ledger leaves. budget_allows judges a declared size beforehand, and budget_take charges what was
 * really written. Once exceeded, a budget stays so, and the ledger hands that state on to later
 * extractions.
 */
#include "tools/extract/extract_limit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/dir_walk.h"
#include "platform/posix/remove_tree.h"
#include "protocol/board_settings.h"
#include "protocol/work_state_names.h"
#include "tools/extract/safe_extract.h"
#include "tools/extract/uncertified_note.h"

namespace tools {

namespace {

constexpr unsigned long long megabyte = 1024ULL * 1024ULL;

unsigned long long limit_from_environment() {
    const protocol::Setting& setting = protocol::extract_limit_setting;
    const char* text = getenv(setting.name);
    if (text == nullptr || *text == '\0') {
        return default_extract_limit_mb;
    }
    unsigned long long value = 0;
    if (!protocol::read_whole_number(text, setting, value)) {
        fprintf(stderr, "%s=%s is no number of megabytes; %llu it is\n", setting.name, text,
                default_extract_limit_mb);
        return default_extract_limit_mb;
    }
    return value;
}

// The ledger's one line: bytes used, files used, and 1 once past the limit.
struct Used {
    unsigned long long bytes = 0;
    unsigned long members = 0;
    bool exceeded = false;
};

// Opens the ledger and locks it; -1 when it cannot be had.
int open_ledger(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the ledger's name is a link, so the numbers are not
    // written through it into some other file. A file created here is empty, which read_used takes
    // as no use so far.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    // Waits until any other holder is done. The lock belongs to the descriptor, so the caller has
    // to keep it open over both the read and the write.
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A line that does not hold all three numbers is a failure, not zero use, so a garbled ledger
// cannot hand the upload a fresh budget. The buffer's last byte stays zero to end the text for
// sscanf.
int read_used(int fd, Used& used) {
    char text[128] = {};
    ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got < 0) {
        return -1;
    }
    if (got == 0) {
        used = Used{};
        return 0; // a new ledger
    }
    int exceeded = 0;
    if (sscanf(text, "%llu %lu %d", &used.bytes, &used.members, &exceeded) != 3) {
        return -1;
    }
    used.exceeded = exceeded != 0;
    return 0;
}

// The old line is cut away first, so no digits of a longer one remain behind the new. A short
// write counts as a failure.
int write_used(int fd, const Used& used) {
    char text[128];
    int length = snprintf(text, sizeof text, "%llu %lu %d\n", used.bytes, used.members,
                          used.exceeded ? 1 : 0);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(length), 0) != length) {
        return -1;
    }
    return 0;
}

// Adds to the ledger under its lock; `used` comes back as it stands now.
// -1 when the ledger could not be read or written.
int add_to_ledger(const std::string& path, unsigned long long bytes, unsigned long members,
                  bool exceeded, Used& used) {
    int fd = open_ledger(path);
    if (fd < 0) {
        return -1;
    }
    int result = read_used(fd, used);
    // A call that adds nothing only reads, which is how extraction_budget learns where the upload
    // stands.
    if (result == 0 && (bytes != 0 || members != 0 || exceeded)) {
        used.bytes += bytes;
        used.members += members;
        used.exceeded = used.exceeded || exceeded;
        result = write_used(fd, used);
    }
    // Closing releases the lock, so this comes after the write: released earlier, two extractions
    // could read the same totals and one sum would be lost.
    close(fd);
    return result;
}

void tell_exceeded(const ExtractBudget& budget) {
    fprintf(stderr,
            "extraction stopped: more than %llu MB or %lu files for the upload "
            "(KROSCAN_EXTRACT_LIMIT_MB)\n",
            budget.limit_mb, extract_member_cap);
}

} // namespace

void budget_exceeded(ExtractBudget& budget) {
    if (!budget.exceeded) {
        tell_exceeded(budget);
        if (!budget.ledger.empty()) {
            // The result is dropped because this budget is marked exceeded below whether or not
            // the ledger took the flag.
            Used used;
            (void)add_to_ledger(budget.ledger, 0, 0, true, used);
        }
    }
    budget.exceeded = true;
}

// The ledger path stays empty, and budget_take then counts in the struct alone.
ExtractBudget extraction_budget() {
    ExtractBudget budget;
    budget.limit_mb = limit_from_environment();
    budget.bytes_left = budget.limit_mb * megabyte;
    budget.members_left = extract_member_cap;
    return budget;
}

void begin_extraction(const std::string& archive, const std::string& work_dir) {
    if (lies_in(archive, work_dir)) {
        return;
    }
    // Everything but the program's note of this very extraction, which only
    // a certified end may take away, and the upload's clock, which its first
    // adapter (the upload's own test, before this) started. A clock an
    // earlier upload left could only make this one's time shorter.
    const std::string state = work_state_directory(work_dir);
    // Returning next for directories too keeps the walk at the top level, where each unwanted
    // entry is removed whole.
    if (posix::walk_tree(state, posix::WalkOptions{}, [](const posix::WalkEntry& entry) {
            if (std::strcmp(entry.name, protocol::extraction_pending_note) != 0 &&
                std::strcmp(entry.name, protocol::upload_clock_name) != 0) {
                posix::remove_tree_at(entry.dir_fd, entry.name);
            }
            return posix::WalkStep::next;
        }) != 0) {
        // Not a directory of its own (a link, a file): none of it is kept.
        posix::remove_tree(state);
    }
}

ExtractBudget extraction_budget(const std::string& work_dir) {
    ExtractBudget budget = extraction_budget();
    const std::string state = work_state_directory(work_dir);
    struct stat info {};
    // EEXIST is the ordinary case for a second extraction of the same upload. lstat then tells a
    // real directory from a link of that name.
    if ((mkdir(state.c_str(), 0700) != 0 && errno != EEXIST) || lstat(state.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        budget.exceeded = true;
        fprintf(stderr, "cannot keep the extraction budget in %s\n", state.c_str());
        return budget;
    }
    budget.ledger = state + "/" + protocol::extraction_budget_name;
    Used used;
    if (add_to_ledger(budget.ledger, 0, 0, false, used) != 0) {
        budget.exceeded = true;
        fprintf(stderr, "cannot read the extraction budget %s\n", budget.ledger.c_str());
        return budget;
    }
    // Compared before the subtraction below, as unsigned numbers would wrap to a huge remainder.
    // With a limit of 1024 MB (1073741824 bytes) and 1000000000 used, 73741824 are left.
    if (used.exceeded || used.bytes > budget.bytes_left || used.members > budget.members_left) {
        budget.bytes_left = 0;
        budget.members_left = 0;
        budget.exceeded = true;
        tell_exceeded(budget);
        return budget;
    }
    budget.bytes_left -= used.bytes;
    budget.members_left -= used.members;
    return budget;
}

// Charges nothing, so it can be asked about a size that is only declared. Exactly what is left
// still fits; a refusal is written to the ledger and ends the budget for the whole upload.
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
    if (budget.ledger.empty()) {
        budget.bytes_left -= bytes;
        budget.members_left -= members;
        return true;
    }
    // The ledger decides: it holds what every extraction of the upload
    // took, this one's included.
    Used used;
    // Another extraction may have charged the ledger since this budget was read. Say the limit is
    // 1024 MB and 1000 were used then: a take of 10 passes the check above with 24 left, but if 20
    // more were charged meanwhile the ledger now says 1030, and the take is refused.
    const unsigned long long limit = budget.limit_mb * megabyte;
    if (add_to_ledger(budget.ledger, bytes, members, false, used) != 0 || used.exceeded ||
        used.bytes > limit || used.members > extract_member_cap) {
        budget_exceeded(budget);
        return false;
    }
    // Taken from the ledger's totals, so what other extractions used comes off here as well.
    budget.bytes_left = limit - used.bytes;
    budget.members_left = extract_member_cap - used.members;
    return true;
}

unsigned long long file_cap(const ExtractBudget& budget) {
    return budget.bytes_left + 1;
}

// Adds to the counts it is given without clearing them, so callers start from zero. Directories
// are entered but not counted, and links and special files are passed over. Bytes are file
// lengths, so a sparse file counts in full.
void tree_usage(const std::string& directory, unsigned long long& bytes, unsigned long& files) {
    (void)posix::walk_tree(directory, tool_output_walk(), [&](const posix::WalkEntry& entry) {
        if (S_ISDIR(entry.info.st_mode)) {
            return posix::WalkStep::descend;
        }
        if (S_ISREG(entry.info.st_mode)) {
            bytes += static_cast<unsigned long long>(entry.info.st_size);
            ++files;
        }
        return posix::WalkStep::next;
    });
}

// Compares the whole directory with what was left before the tool started, since the budget is
// charged only after the run. Both pointers in the watch must be set and must outlive the tool.
bool staging_within_budget(void* watch) {
    const StagingWatch& staging = *static_cast<const StagingWatch*>(watch);
    unsigned long long bytes = 0;
    unsigned long files = 0;
    tree_usage(*staging.directory, bytes, files);
    return bytes <= staging.budget->bytes_left && files <= staging.budget->members_left;
}

} // namespace tools
