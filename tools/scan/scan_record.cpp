/*
 * Keeps an on-disk list of files already judged clean, so that a later SCAN of the same run can
 * pass over them. A file is named by its status fields, and its digest is filled in by a separate
 * read that fails if those fields moved meanwhile. Building a CleanRecords loads the list into
 * memory, but only when its first line names this run. Lookups then use memory alone, while
 * additions go to disk first and to memory only once written. The flag fresh_ carries the load's
 * outcome to the first addition: start the file over, or append to it.
 */
#include "tools/scan/scan_record.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/process_start.h"
#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "protocol/work_state_names.h"
#include "tools/extract/uncertified_note.h"

namespace tools {

namespace {

// 64 << 20 is 67,108,864 bytes, room for about half a million lines of 130 bytes.
constexpr size_t record_limit = 64 << 20;
// A record line is about 130 bytes; anything far longer is none.
constexpr size_t longest_line = 512;

// The state directory as a real directory of ours, never a link an
// extraction could have left in its place.
bool state_directory_ok(const std::string& state, bool create) {
    // A name that already exists is no failure here: the lstat below decides whether it is a
    // directory or something else, such as a link.
    if (create && mkdir(state.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return lstat(state.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Takes lower-case digits only, as hex_digest writes them; an upper-case 'A' gives -1 and so
// spoils its whole line.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

// The pid alone could be reused by a later process, so the start time goes with it. A parent of
// pid 1 or below names no run and gives "".
std::string record_header() {
    pid_t parent = getppid();
    std::string start = posix::process_start_time(parent);
    if (parent <= 1 || start.empty()) {
        return "";
    }
    return "run " + std::to_string(parent) + " " + start + "\n";
}

FileIdentity identity_of(const struct stat& info) {
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.mtime_s = info.st_mtim.tv_sec;
    identity.mtime_ns = info.st_mtim.tv_nsec;
    identity.ctime_s = info.st_ctim.tv_sec;
    identity.ctime_ns = info.st_ctim.tv_nsec;
    return identity;
}

int identify_file(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    identity = identity_of(info);
    return 0;
}

// The status is taken from the open descriptor on both sides of the read, so a file swapped in at
// the path cannot mix with the one hashed. On failure the digest in `identity` stays as it was.
int hash_file(const std::string& path, FileIdentity& identity) {
    const int fd = posix::open_for_reading(path, posix::read_regular_only | posix::read_no_follow);
    if (fd < 0) {
        return -1;
    }
    struct stat before {};
    struct stat after {};
    Sha256Digest digest{};
    uint64_t length = 0;
    const bool read = fstat(fd, &before) == 0 && identity_of(before).same_file(identity) &&
                      sha256_of_stream(fd, digest, length) == 0 && fstat(fd, &after) == 0;
    close(fd);
    // What was hashed is what the identity names only when nothing changed
    // while it was read.
    if (!read || length != static_cast<uint64_t>(identity.size) ||
        !identity_of(after).same_file(identity)) {
        return -1;
    }
    identity.digest = digest;
    return 0;
}

bool unchanged_since(const std::string& path, const FileIdentity& identity) {
    struct stat now {};
    return lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
           identity_of(now).same_file(identity);
}

std::string record_line(const FileIdentity& identity) {
    // Seven numbers of at most 20 characters, sign included, and seven spaces make 147, so 192
    // holds them with the final null.
    char fields[192];
    snprintf(fields, sizeof fields,
             "%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " ",
             identity.device, identity.inode, identity.size, identity.mtime_s, identity.mtime_ns,
             identity.ctime_s, identity.ctime_ns);
    return fields + hex_digest(identity.digest) + "\n";
}

// Fills a local copy first, so a rejected line leaves `identity` untouched. After the seventh
// space exactly 64 characters must remain; a longer or shorter rest is refused.
bool parse_record_line(const std::string& line, FileIdentity& identity) {
    // Seven decimal numbers and the digest, one space after each number.
    FileIdentity parsed;
    const char* at = line.data();
    const char* end = line.data() + line.size();
    auto number = [&](auto& field) {
        const auto [next, error] = std::from_chars(at, end, field);
        if (error != std::errc() || next == at || next == end || *next != ' ') {
            return false;
        }
        at = next + 1;
        return true;
    };
    if (!number(parsed.device) || !number(parsed.inode) || !number(parsed.size) ||
        !number(parsed.mtime_s) || !number(parsed.mtime_ns) || !number(parsed.ctime_s) ||
        !number(parsed.ctime_ns) || static_cast<size_t>(end - at) != 2 * parsed.digest.size()) {
        return false;
    }
    for (size_t i = 0; i < parsed.digest.size(); ++i) {
        int high = hex_value(at[2 * i]);
        int low = hex_value(at[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // "a3" gives 10 << 4 | 3, which is 163.
        parsed.digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    identity = parsed;
    return true;
}

CleanRecords::CleanRecords(std::string work_dir) : work_dir_(std::move(work_dir)) {
    const std::string state = work_state_directory(work_dir_);
    const std::string header = record_header();
    if (header.empty() || !state_directory_ok(state, false)) {
        return; // no record, or a run that cannot be told
    }
    const std::string path = state + "/" + protocol::clean_scan_record_name;
    const int fd = posix::open_for_reading(path, posix::read_regular_only | posix::read_no_follow);
    if (fd < 0) {
        return;
    }
    // Line by line as the pieces come; the first line names the run.
    std::string line;
    bool first = true;
    bool ours = false;
    size_t total = 0;
    (void)posix::read_pieces(fd, [&](const char* piece, size_t size) {
        total += size;
        const char* at = piece;
        const char* end = piece + size;
        while (at < end) {
            const char* newline = static_cast<const char*>(memchr(at, '\n', end - at));
            const char* stop = newline != nullptr ? newline : end;
            // Growth stops at 513 characters, so a file without newlines cannot fill memory; the
            // rest of such a line is skipped up to its newline.
            if (line.size() <= longest_line) {
                line.append(
                    at, std::min(static_cast<size_t>(stop - at), longest_line + 1 - line.size()));
            }
            at = stop;
            if (newline == nullptr) {
                break; // the line goes on in the next piece
            }
            ++at;
            if (first) {
                // The newline was cut off above and is put back to match the header whole. A first
                // line that never ends in one leaves `ours` false.
                ours = line + "\n" == header;
                first = false;
            } else {
                FileIdentity identity;
                if (parse_record_line(line, identity)) {
                    records_.insert(identity);
                }
            }
            line.clear();
            if (!ours) {
                return -1; // another run's, or one that cannot be told
            }
        }
        // Checked after the piece is handled: past the limit reading stops, but the records taken
        // so far are kept.
        return total > record_limit ? -1 : 0;
    });
    close(fd);
    // fresh_ stays true here, so the next add truncates the file.
    if (!ours) {
        records_.clear();
        return;
    }
    fresh_ = false; // a line cut short at the end is no record, and was not taken
}

bool CleanRecords::holds(const FileIdentity& identity) const {
    return records_.count(identity) > 0;
}

int CleanRecords::add(const FileIdentity& identity) {
    return add(std::vector<FileIdentity>{identity});
}

int CleanRecords::add(const std::vector<FileIdentity>& identities) {
    // Returns before the directory or the file is touched, so nothing is created for an empty
    // list.
    if (identities.empty()) {
        return 0;
    }
    const std::string state = work_state_directory(work_dir_);
    if (!state_directory_ok(state, true)) {
        return -1;
    }
    const std::string header = record_header();
    if (header.empty()) {
        return -1;
    }
    // This run's first record replaces whatever another run left.
    std::string path = state + "/" + protocol::clean_scan_record_name;
    // O_NOFOLLOW refuses a link at the record's name, and O_NONBLOCK keeps the open from waiting
    // on a FIFO there.
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path.c_str(), fresh_ ? flags | O_TRUNC : flags, 0600);
    if (fd < 0) {
        return -1;
    }
    std::string lines = fresh_ ? header : "";
    for (const FileIdentity& identity : identities) {
        lines += record_line(identity);
    }
    struct stat info {};
    int result =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && posix::write_all(fd, lines) == 0 ? 0 : -1;
    close(fd);
    // A failed first write leaves fresh_ true, so the next add truncates whatever part reached the
    // disk and writes the header again.
    if (result == 0) {
        fresh_ = false;
        records_.insert(identities.begin(), identities.end());
    }
    return result;
}

} // namespace tools
