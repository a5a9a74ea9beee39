#include "event/quarantine.h"

#include "platform/posix/copy_file.h"
#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Gives `from` the first free name; link() never replaces what is there.
// The source name stays: the caller removes it.
int link_free_name(const std::string& from, const std::string& dir, const std::string& stem,
                   std::string& where) {
    for (int k = 0; k < name_tries; ++k) {
        const std::string to = candidate(dir, stem, k);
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

// A whole copy of `upload` as the new file `path` in `quarantine_dir`,
// made afresh (a name this process left before goes first); nothing of it
// is left when the copy fails.
bool copy_to(const std::string& upload, const std::string& path, const std::string& quarantine_dir,
             std::string& problem) {
    unlink(path.c_str());
    // The upload as it is, whatever its kind, but never through a link.
    posix::CopyFault fault = posix::CopyFault::none;
    if (posix::copy_file_new(upload, posix::read_any_file | posix::read_no_follow, path, 0600,
                             posix::new_file_sync, &fault) != 0) {
        problem =
            fault == posix::CopyFault::create
                ? "cannot write in " + quarantine_dir + ": " + std::strerror(errno)
                : "cannot copy " + upload + " to " + quarantine_dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool make_directory(const std::string& dir, std::string& problem) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

int hold_copy(const std::string& upload, const std::string& quarantine_dir,
              const std::string& node_text, std::string& held, std::string& problem) {
    if (!make_directory(quarantine_dir, problem)) {
        return -1;
    }
    held = quarantine_dir + "/.held-n" + node_text + "-" + std::to_string(getpid());
    if (!copy_to(upload, held, quarantine_dir, problem)) {
        return -1;
    }
    return 0;
}

int keep_held_copy(const std::string& held, const std::string& upload,
                   const std::string& quarantine_dir, const std::string& node_text,
                   const std::string& name, std::string& where, std::string& problem) {
    if (link_free_name(held, quarantine_dir, stem_for(node_text, name), where) != 0) {
        problem = "cannot name the copy in " + quarantine_dir + ": " + std::strerror(errno);
        return -1;
    }
    unlink(held.c_str());
    if (unlink(upload.c_str()) != 0 && errno != ENOENT) {
        problem = "kept at " + where + " but cannot remove " + upload + ": " + std::strerror(errno);
        return -1;
    }
    return 0;
}

int move_to_quarantine(const std::string& upload, const std::string& quarantine_dir,
                       const std::string& node_text, const std::string& name, std::string& where,
                       std::string& problem) {
    if (!make_directory(quarantine_dir, problem)) {
        return -1;
    }
    const std::string stem = stem_for(node_text, name);
    // The same file system: a second name, then the first one goes.
    if (link_free_name(upload, quarantine_dir, stem, where) == 0) {
        if (unlink(upload.c_str()) != 0) {
            problem =
                "kept at " + where + " but cannot remove " + upload + ": " + std::strerror(errno);
            return -1;
        }
        return 0;
    }
    if (errno != EXDEV && errno != EPERM && errno != EMLINK) {
        problem = "cannot move " + upload + " to " + quarantine_dir + ": " + std::strerror(errno);
        return -1;
    }
    // Another file system (or one without hard links): a whole copy under
    // a temporary name of this process, then the name, then the upload goes.
    const std::string partial =
        quarantine_dir + "/.partial-n" + node_text + "-" + std::to_string(getpid());
    if (!copy_to(upload, partial, quarantine_dir, problem)) {
        return -1;
    }
    const int linked = link_free_name(partial, quarantine_dir, stem, where);
    const int link_error = errno;
    unlink(partial.c_str());
    if (linked != 0) {
        problem = "cannot name the copy in " + quarantine_dir + ": " + std::strerror(link_error);
        return -1;
    }
    if (unlink(upload.c_str()) != 0) {
        problem = "kept at " + where + " but cannot remove " + upload + ": " + std::strerror(errno);
        return -1;
    }
    return 0;
}
