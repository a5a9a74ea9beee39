/*
 * Lists the uploads held in the quarantine directory, or looks up one by its id, and joins each to
 * its record. A missing or unreadable record does not fail either call: the upload is still
 * returned, with record_issue saying what is wrong. Only a directory that cannot be read, or an id
 * that names no plain file, gives -1 and a problem text.
 */
#include "quarantine/held_uploads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fcntl.h>

#include "platform/posix/dir_walk.h"
#include "platform/posix/read_file.h"

namespace {

// A record is a few hundred bytes; more is none of ours.
constexpr size_t record_limit = 16 * 1024;

// Needs held.id set beforehand, since both the record's path and the check of its file value come
// from it.
void read_record(const std::string& dir, HeldUpload& held) {
    const std::string path = dir + "/" + protocol::record_name_for(held.id);
    std::string text;
    // Asking for one byte past the limit tells a record of exactly 16384 bytes from a longer one.
    if (posix::read_file_start(path, record_limit + 1, text,
                               posix::read_regular_only | posix::read_no_follow) != 0) {
        held.record_issue = errno == ENOENT
                                ? "no record"
                                : std::string("record unreadable: ") + std::strerror(errno);
        return;
    }
    // The file value must equal the id, so a record copied or renamed beside another upload is not
    // believed.
    if (text.size() > record_limit || !protocol::read_quarantine_record(text, held.record) ||
        held.record.file != held.id) {
        held.record_issue = "record of another form";
        // The parser fills fields as it goes, so a refused record may have left some behind.
        held.record = protocol::QuarantineRecord{};
        return;
    }
    held.has_record = true;
}

} // namespace

// The id is joined to the directory to make a path, so "/" and a leading "." (".." included) are
// refused. A NUL would cut the path short at c_str(), naming another file than the id says.
bool plain_held_id(const std::string& id) {
    return !id.empty() && id[0] != '.' && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos && !protocol::is_record_name(id);
}

int read_quarantine(const std::string& dir, QuarantineContents& contents, std::string& problem) {
    contents = QuarantineContents{};
    std::vector<std::string> records;
    posix::WalkOptions options;
    options.follow_top = true;
    const int walked = posix::walk_tree(dir, options, [&](const posix::WalkEntry& entry) {
        const std::string name = entry.name;
        if (name[0] == '.' || entry.stat_error != 0 || !S_ISREG(entry.info.st_mode)) {
            return posix::WalkStep::next; // a copy being made, or nothing an event keeps
        }
        // Records are set aside until the walk ends, because one may turn up before its upload.
        if (protocol::is_record_name(name)) {
            records.push_back(name);
        } else {
            HeldUpload held;
            held.id = name;
            held.info = entry.info;
            contents.held.push_back(held);
        }
        return posix::WalkStep::next;
    });
    if (walked != 0) {
        problem = "cannot read the quarantine " + dir + ": " + std::strerror(errno);
        return -1;
    }
    // Names that begin with YYYYMMDD-HHMMSS sort oldest first.
    std::sort(contents.held.begin(), contents.held.end(),
              [](const HeldUpload& a, const HeldUpload& b) { return a.id < b.id; });
    for (HeldUpload& held : contents.held) {
        read_record(dir, held);
    }
    std::set<std::string> ids;
    for (const HeldUpload& held : contents.held) {
        ids.insert(held.id);
    }
    const size_t suffix = std::strlen(protocol::quarantine_record_suffix);
    std::sort(records.begin(), records.end());
    for (const std::string& record : records) {
        // "X.record" is looked up as "X". The subtraction cannot wrap, as is_record_name accepts
        // only names longer than the suffix.
        if (ids.count(record.substr(0, record.size() - suffix)) == 0) {
            contents.orphaned_records.push_back(record);
        }
    }
    return 0;
}

int read_held_upload(const std::string& dir, const std::string& id, HeldUpload& held,
                     std::string& problem) {
    held = HeldUpload{};
    if (!plain_held_id(id)) {
        problem = "'" + protocol::escape_record_value(id) +
                  "' is no upload's name in the quarantine (see the list)";
        return -1;
    }
    const std::string path = dir + "/" + id;
    // lstat looks at a symbolic link itself, so the check for a regular file below turns links
    // away.
    if (lstat(path.c_str(), &held.info) != 0) {
        problem = "no upload " + protocol::escape_record_value(id) + " in " + dir + ": " +
                  std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(held.info.st_mode)) {
        problem = protocol::escape_record_value(id) + " in " + dir +
                  " is no upload an event kept (not a plain file)";
        return -1;
    }
    held.id = id;
    read_record(dir, held);
    return 0;
}
