#include "event/quarantine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/copy_file.h"
#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"

namespace {

constexpr int name_tries = 1000;

std::string stem_for(const std::string& node_text, const std::string& name) {
    char stamp[32] = {};
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(stamp) + "-n" + node_text + "-" + name;
}

std::string candidate(const std::string& dir, const std::string& stem, int k) {
    return dir + "/" + stem + (k == 0 ? "" : "-" + std::to_string(k));
}

bool name_taken(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Gives `from` the first free name; link() never replaces what is there.
// A name that would end as a record's, or whose record's name is taken (a
// record left when its upload was removed by hand), is passed over. The
// source name stays: the caller removes it.
int link_free_name(const std::string& from, const std::string& dir, const std::string& stem,
                   std::string& where) {
    for (int k = protocol::is_record_name(stem) ? 1 : 0; k < name_tries; ++k) {
        const std::string to = candidate(dir, stem, k);
        if (name_taken(protocol::record_name_for(to))) {
            continue;
        }
        if (link(from.c_str(), to.c_str()) == 0) {
            where = to;
            return 0;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// A whole copy of `file` as the new file `path` in `dir`, made afresh (a
// name this process left before goes first); nothing of it is left when
// the copy fails.
bool copy_to(const std::string& file, const std::string& path, const std::string& dir,
             std::string& problem) {
    unlink(path.c_str());
    // The file as it is, whatever its kind, but never through a link.
    posix::CopyFault fault = posix::CopyFault::none;
    if (posix::copy_file_new(file, posix::read_any_file | posix::read_no_follow, path, 0600,
                             posix::new_file_sync, &fault) != 0) {
        problem = fault == posix::CopyFault::create
                      ? "cannot write in " + dir + ": " + std::strerror(errno)
                      : "cannot copy " + file + " to " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string local_time(time_t when) {
    char stamp[40] = {};
    tm local{};
    localtime_r(&when, &local);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &local);
    return stamp;
}

// The record beside the kept file `where`, written new; "" when it is
// written, else why not. The kept file stays whatever becomes of it.
std::string write_record(const std::string& where, const QuarantineEntry& entry,
                         unsigned long long size) {
    protocol::QuarantineRecord record = entry.about;
    record.file = where.substr(where.rfind('/') + 1);
    record.when = local_time(time(nullptr));
    record.name = entry.name;
    record.size = size;
    if (record.node == 0) {
        record.node = std::strtol(entry.node_text.c_str(), nullptr, 10);
    }
    const std::string path = protocol::record_name_for(where);
    if (posix::write_new_file(path, protocol::write_quarantine_record(record), 0600,
                              posix::new_file_sync) != 0) {
        return "no record beside it (" + path + ": " + std::strerror(errno) + ")";
    }
    return {};
}

bool make_directory(const std::string& dir, std::string& problem) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

int quarantine_file(const std::string& file, const QuarantineEntry& entry, std::string& where,
                    std::string& problem) {
    if (!make_directory(entry.dir, problem)) {
        return -1;
    }
    const std::string stem = stem_for(entry.node_text, entry.name);
    struct stat info {};
    const unsigned long long size =
        lstat(file.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
    problem.clear();
    // The same file system: a second name, then the first one goes.
    if (link_free_name(file, entry.dir, stem, where) == 0) {
        const std::string record_problem = write_record(where, entry, size);
        if (unlink(file.c_str()) != 0) {
            problem =
                "kept at " + where + " but cannot remove " + file + ": " + std::strerror(errno);
            return 1;
        }
        problem = record_problem;
        return 0;
    }
    if (errno != EXDEV && errno != EPERM && errno != EMLINK) {
        problem = "cannot move " + file + " to " + entry.dir + ": " + std::strerror(errno);
        return -1;
    }
    // Another file system (or one without hard links): a whole copy under
    // a temporary name of this process, then the name, then the file goes.
    const std::string partial =
        entry.dir + "/.partial-n" + entry.node_text + "-" + std::to_string(getpid());
    if (!copy_to(file, partial, entry.dir, problem)) {
        return -1;
    }
    const int linked = link_free_name(partial, entry.dir, stem, where);
    const int link_error = errno;
    unlink(partial.c_str());
    if (linked != 0) {
        problem = "cannot name the copy in " + entry.dir + ": " + std::strerror(link_error);
        return -1;
    }
    const std::string record_problem = write_record(where, entry, size);
    if (unlink(file.c_str()) != 0) {
        problem = "kept at " + where + " but cannot remove " + file + ": " + std::strerror(errno);
        return 1;
    }
    problem = record_problem;
    return 0;
}
