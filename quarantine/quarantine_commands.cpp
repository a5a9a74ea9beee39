/*
 * Turns what held_uploads reads from the quarantine directory into reports, and moves or removes
 * files there with plain system calls. The directory listing or the single upload is read first,
 * and the small formatting helpers then make its text fit for output. Release tries a hard link
 * into the old directory and falls back to copy_beside when a link cannot be made, so the final
 * name comes from link() on both paths. Release and delete remove the upload before its record. No
 * state is kept between calls; the directory itself is the only record of what was done.
 */
#include "quarantine/quarantine_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/copy_file.h"
#include "platform/posix/write_new.h"
#include "quarantine/board_listing.h"
#include "quarantine/held_uploads.h"

namespace {

using protocol::escape_record_value;

// Every text from a record or a name is shown escaped: an alias or a file
// name holding a terminal's control sequence reaches the sysop's screen as
// its \xHH, never as the sequence.
std::string shown(const std::string& text) {
    return escape_record_value(text);
}

// The file's modification time in local time with its zone offset. With a four-digit year that is
// 25 characters, well inside the 40-byte buffer.
std::string file_time(const struct stat& info) {
    char stamp[40] = {};
    tm local{};
    localtime_r(&info.st_mtime, &local);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &local);
    return stamp;
}

// The WHY column. A record whose reason is "infected" with viruses A and B gives "infected: A, B";
// without a record, the issue found while reading it stands there in parentheses.
std::string reason_of(const HeldUpload& held) {
    if (!held.has_record) {
        return "(" + held.record_issue + ")";
    }
    std::string reason = shown(held.record.why);
    if (!held.record.viruses.empty()) {
        std::string names;
        for (const std::string& virus : held.record.viruses) {
            names += (names.empty() ? "" : ", ") + shown(virus);
        }
        reason += ": " + names;
    }
    return reason;
}

// Escapes what it returns, so callers must not pass the result through shown() again.
std::string text_or_unknown(const std::string& text) {
    return text.empty() ? "?" : shown(text);
}

// Zero and negative numbers count as not known.
std::string number_or_unknown(long number) {
    return number > 0 ? std::to_string(number) : "?";
}

// Pads each cell to the widest in its column plus two spaces. With "ID" above "a.zip" the width is
// 5, so "ID" gets 5 spaces and the next column starts at offset 7 on both lines. Widths are bytes,
// so cells must already be escaped when they come in.
void print_table(FILE* out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            const bool last = i + 1 == row.size();
            // The last cell gets no padding, which keeps trailing blanks off the line.
            line += last ? row[i] : row[i] + std::string(widths[i] - row[i].size() + 2, ' ');
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

// Guards the name taken from a record before it is joined to a directory: a slash or ".." would
// lead elsewhere, and a NUL would cut the path short at c_str().
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A whole copy of `from` (the held upload, `info`) beside `target`, under
// a hidden name of its own, with the upload's owner and mode. 0 with
// `copy` set, or -1 with errno.
int copy_beside(const std::string& from, const struct stat& info, const std::string& target,
                std::string& copy) {
    // The target must contain a slash, which release_held ensures by building it as directory,
    // slash, name. Staying in that directory keeps copy and target on one file system, as the
    // later link() requires.
    const std::string dir = target.substr(0, target.rfind('/'));
    const int out = posix::create_unique(dir + "/.kro-release-", "", copy);
    if (out < 0) {
        return -1;
    }
    posix::CopyFault fault = posix::CopyFault::none;
    int ok =
        posix::copy_file_into(from, posix::read_regular_only | posix::read_no_follow, out, &fault);
    // Only root may give a file to another owner; for anyone else the copy stays with the user
    // running the release.
    if (ok == 0 && geteuid() == 0 && fchown(out, info.st_uid, info.st_gid) != 0) {
        ok = -1;
    }
    // The mask drops the set-user-ID, set-group-ID and sticky bits. The fsync matters because the
    // caller deletes the quarantined original once the copy has its name.
    if (ok == 0 && (fchmod(out, info.st_mode & 0777) != 0 || fsync(out) != 0)) {
        ok = -1;
    }
    const int failure = errno;
    if (close(out) != 0 && ok == 0) {
        ok = -1;
    }
    if (ok != 0) {
        unlink(copy.c_str());
        errno = failure;
        return -1;
    }
    return 0;
}

} // namespace

int list_held(const std::string& dir, FILE* out, FILE* err) {
    QuarantineContents contents;
    std::string problem;
    if (read_quarantine(dir, contents, problem) != 0) {
        std::fprintf(err, "kro-quarantine: %s\n", problem.c_str());
        return 1;
    }
    // An empty quarantine is still a success, and orphaned records are reported below in either
    // case.
    if (contents.held.empty()) {
        std::fprintf(out, "The quarantine %s holds nothing.\n", dir.c_str());
    } else {
        std::vector<std::vector<std::string>> rows = {
            {"ID", "WHEN", "NODE", "CALLER", "FILE", "BYTES", "WHY"}};
        for (const HeldUpload& held : contents.held) {
            const protocol::QuarantineRecord& r = held.record;
            // With a record, time and size are those noted at upload; without one they come from
            // the file itself.
            rows.push_back(
                {shown(held.id), held.has_record ? shown(r.when) : file_time(held.info),
                 number_or_unknown(r.node), text_or_unknown(r.alias), text_or_unknown(r.name),
                 std::to_string(
                     held.has_record ? r.size : static_cast<unsigned long long>(held.info.st_size)),
                 reason_of(held)});
        }
        std::fprintf(out, "The quarantine %s holds %zu upload%s:\n", dir.c_str(),
                     contents.held.size(), contents.held.size() == 1 ? "" : "s");
        print_table(out, rows);
    }
    for (const std::string& record : contents.orphaned_records) {
        std::fprintf(out, "A record without its upload: %s\n", shown(record).c_str());
    }
    return 0;
}

int show_held(const std::string& dir, const std::string& id, FILE* out, FILE* err) {
    HeldUpload held;
    std::string problem;
    if (read_held_upload(dir, id, held, problem) != 0) {
        std::fprintf(err, "kro-quarantine: %s\n", problem.c_str());
        return 1;
    }
    const protocol::QuarantineRecord& r = held.record;
    std::fprintf(out, "%s/%s\n", dir.c_str(), shown(held.id).c_str());
    std::fprintf(out, "  bytes in quarantine  %lld, since %s\n",
                 static_cast<long long>(held.info.st_size), file_time(held.info).c_str());
    // A missing record is not a failure of the command: what the file itself tells has been
    // printed, so the result is 0.
    if (!held.has_record) {
        std::fprintf(out, "  (%s: who uploaded it, where from and why are not known)\n",
                     held.record_issue.c_str());
        return 0;
    }
    const std::pair<const char*, std::string> lines[] = {
        {"quarantined", shown(r.when)},
        {"board", text_or_unknown(r.board)},
        {"node", number_or_unknown(r.node)},
        {"caller", text_or_unknown(r.alias) +
                       (r.user > 0 ? " (#" + std::to_string(r.user) + ")" : std::string())},
        {"file", text_or_unknown(r.name)},
        {"bytes uploaded", std::to_string(r.size)},
        {"from", text_or_unknown(r.from)},
        {"file area", text_or_unknown(r.area)},
        {"why", text_or_unknown(r.why)},
    };
    for (const auto& [label, value] : lines) {
        std::fprintf(out, "  %-20s %s\n", label, value.c_str());
    }
    for (const std::string& virus : r.viruses) {
        std::fprintf(out, "  %-20s %s\n", "virus", shown(virus).c_str());
    }
    // The cast puts the signed st_size on the same unsigned footing as the recorded size.
    if (static_cast<unsigned long long>(held.info.st_size) != r.size) {
        std::fprintf(out, "  (the file in quarantine is not the size uploaded)\n");
    }
    return 0;
}

int release_held(const std::string& dir, const std::string& home, const std::string& id, FILE* out,
                 FILE* err) {
    HeldUpload held;
    std::string problem;
    if (read_held_upload(dir, id, held, problem) != 0) {
        std::fprintf(err, "kro-quarantine: %s\n", problem.c_str());
        return 1;
    }
    // Used only before the quarantined file is touched, so its "stays in quarantine" holds on
    // every path that returns through it.
    auto refuse = [&](const std::string& why) {
        std::fprintf(err, "kro-quarantine: %s stays in quarantine: %s\n", shown(id).c_str(),
                     why.c_str());
        return 1;
    };
    const protocol::QuarantineRecord& r = held.record;
    if (!held.has_record) {
        return refuse(held.record_issue + ", so where it came from is not known; move it by hand");
    }
    struct stat from_info {};
    // A relative directory would be resolved against wherever the sysop happens to run the
    // command, so only an absolute one is accepted.
    if (r.from.empty() || r.from[0] != '/' || !plain_name(r.name)) {
        return refuse("its record names no directory and file to go back to");
    }
    if (stat(r.from.c_str(), &from_info) != 0 || !S_ISDIR(from_info.st_mode)) {
        return refuse("the directory it came from, " + shown(r.from) + ", is not there");
    }
    const std::string held_path = dir + "/" + id;
    const std::string target = r.from + "/" + r.name;
    // link() never replaces a name that is taken, a file or anything else.
    if (link(held_path.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) {
            return refuse(shown(target) + " is there already (move that file away first)");
        }
        // These three mean a hard link cannot be made here: another file system, links not
        // supported or not permitted, or too many links to the file. A copy can still succeed;
        // other errors end the release.
        if (errno != EXDEV && errno != EPERM && errno != EMLINK) {
            return refuse("cannot put it at " + shown(target) + ": " + std::strerror(errno));
        }
        // Another file system: a whole copy beside it first, then the name.
        std::string copy;
        if (copy_beside(held_path, held.info, target, copy) != 0) {
            return refuse("cannot copy it into " + shown(r.from) + ": " + std::strerror(errno));
        }
        // Linked rather than renamed, because rename() would replace a file that took the name in
        // the meantime.
        const int linked = link(copy.c_str(), target.c_str());
        const int failure = errno;
        // The hidden name goes whether or not the link worked; after success the data lives on
        // under the target. errno is saved first, since unlink may change it.
        unlink(copy.c_str());
        if (linked != 0) {
            return refuse(failure == EEXIST
                              ? shown(target) + " is there already (move that file away first)"
                              : "cannot put it at " + shown(target) + ": " +
                                    std::strerror(failure));
        }
    }
    // Back whole under its name: only now do the quarantine's copy and its
    // record go.
    if (unlink(held_path.c_str()) != 0) {
        // The upload now exists in both places and its record is kept. Another release would be
        // refused because the target name is taken; deleting the ID clears the remainder.
        std::fprintf(err, "kro-quarantine: %s is back, but its copy in quarantine stays: %s\n",
                     shown(target).c_str(), std::strerror(errno));
        return 1;
    }
    unlink((dir + "/" + protocol::record_name_for(id)).c_str());
    std::fprintf(out, "Released %s to %s.\n", shown(id).c_str(), shown(target).c_str());
    std::fprintf(out, "%s\n", listing_hint(r, home).c_str());
    return 0;
}

int delete_held(const std::string& dir, const std::string& id, FILE* out, FILE* err) {
    HeldUpload held;
    std::string problem;
    if (read_held_upload(dir, id, held, problem) != 0) {
        std::fprintf(err, "kro-quarantine: %s\n", problem.c_str());
        return 1;
    }
    // The upload goes first: if that fails, the record is still there to explain it.
    if (unlink((dir + "/" + id).c_str()) != 0) {
        std::fprintf(err, "kro-quarantine: cannot delete %s: %s\n", shown(id).c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Tried even when the record could not be read, so a damaged one goes too; the message follows
    // what unlink really removed.
    const bool had_record = unlink((dir + "/" + protocol::record_name_for(id)).c_str()) == 0;
    std::fprintf(out, "Deleted %s%s.\n", shown(id).c_str(), had_record ? " and its record" : "");
    return 0;
}
