/*
 * Replaces a file by way of a new one: the bytes are written and closed under another name, then
 * put_in_place gives them the old file's mode and renames them over it. rewrite_with_tool does
 * this around an outside change: it copies one range of the archive into a staging directory, has
 * the copy changed there, joins the result with the untouched bytes on both sides and checks the
 * whole. The archive itself is only read until the final rename, so a failure before that leaves
 * it as it was.
 */
#include "tools/extract/checked_rewrite.h"

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/copy_file.h"
#include "platform/posix/read_file.h"
#include "platform/posix/remove_tree.h"
#include "platform/posix/replace_file.h"
#include "platform/posix/write_new.h"
#include "protocol/exit_codes.h"
#include "tools/extract/safe_extract.h"

namespace tools {

namespace {

// A new empty file beside `path` under a fresh name ending in `suffix`,
// with path's mode; told on stderr when it cannot be made.
int open_beside(const std::string& path, const std::string& suffix, std::string& made) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    posix::Sibling how;
    how.suffix = suffix;
    how.mode = info.st_mode & 07777;
    const int fd = posix::open_sibling(path, how, made);
    if (fd < 0) {
        perror(path.c_str());
    }
    return fd;
}

// Closes what was written beside a file (fsync'd first when `sync`);
// whatever failed, nothing is left of it.
int close_beside(int fd, bool written, bool sync, const std::string& made) {
    // finish_new comes first in the test so that it runs even when writing failed; with `written`
    // in front, the short circuit would skip it and leave the descriptor open.
    if (posix::finish_new(fd, 0, sync ? posix::new_file_sync : 0) != 0 || !written) {
        unlink(made.c_str());
        return -1;
    }
    return 0;
}

// Copies the regular file `from` into a new file beside `path`.
int copy_beside_of(const std::string& from, const std::string& path, const std::string& suffix,
                   bool sync, std::string& made) {
    const int in = posix::open_for_reading(from, posix::read_regular_only);
    if (in < 0) {
        return -1;
    }
    const int out = open_beside(path, suffix, made);
    if (out < 0) {
        close(in);
        return -1;
    }
    const bool copied = posix::copy_stream(in, out) == 0;
    close(in);
    return close_beside(out, copied, sync, made);
}

} // namespace

int make_beside(const std::string& path, const std::string& suffix, std::string& made) {
    const int fd = open_beside(path, suffix, made);
    if (fd < 0) {
        return -1;
    }
    // Nothing was to be written, so `written` is true and no sync is asked for.
    return close_beside(fd, true, false, made);
}

int write_beside(const std::string& path, const std::string& suffix, const std::string& bytes,
                 std::string& made) {
    const int fd = open_beside(path, suffix, made);
    if (fd < 0) {
        return -1;
    }
    return close_beside(fd, posix::write_all(fd, bytes) == 0, true, made);
}

int copy_beside(const std::string& path, const std::string& suffix, std::string& made) {
    // The file is both the source and the one the copy stands beside; this copy is not synced,
    // unlike the one replace_by_copy puts in place.
    return copy_beside_of(path, path, suffix, false, made);
}

// `fill` hands its bytes piece by piece to `put`, which writes them to the new file; any result
// but 0 throws that file away.
int fill_beside(const std::string& path, const std::string& suffix,
                const std::function<int(const TakePiece& put)>& fill, std::string& made) {
    const int fd = open_beside(path, suffix, made);
    if (fd < 0) {
        return -1;
    }
    return close_beside(fd, fill(write_into(fd)) == 0, true, made);
}

// Sets the mode again from `path`, since `made` may be a staging copy created with 0600. When the
// mode cannot be read or set, `made` is removed and `path` stays untouched.
int put_in_place(const std::string& made, const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || chmod(made.c_str(), info.st_mode & 07777) != 0) {
        unlink(made.c_str());
        return -1;
    }
    return posix::rename_into_place(made, path);
}

int replace_file(const std::string& path, const std::string& bytes,
                 const std::function<bool(const std::string& written)>& check) {
    std::string made;
    if (write_beside(path, "", bytes, made) != 0) {
        return -1;
    }
    // The check gets the name of the finished, closed file, so it can open it like any other; an
    // empty `check` accepts it as written.
    if (check && !check(made)) {
        unlink(made.c_str());
        return -1;
    }
    return put_in_place(made, path);
}

int replace_by_copy(const std::string& path, const std::string& from) {
    std::string made;
    if (copy_beside_of(from, path, "", true, made) != 0) {
        return -1;
    }
    return put_in_place(made, path);
}

int rewrite_with_tool(const std::string& archive, const ToolRewrite& how) {
    // The range must lie within the file and not run backwards, or the subtractions below would go
    // under zero.
    ByteSource original;
    if (original.open(archive) != 0 || how.begin > how.end || how.end > original.size()) {
        return protocol::archiver_failed;
    }
    // "up/a.zip" gives "up", a bare "a.zip" gives ".". Staging in the archive's own directory lets
    // the changed copy be renamed over the archive without crossing file systems.
    const size_t slash = archive.rfind('/');
    std::string work;
    if (make_staging(slash == std::string::npos ? "." : archive.substr(0, slash), work) != 0) {
        return protocol::archiver_failed;
    }
    const std::string copy = work + "/" + how.copy_name;
    // Stands until the change has run, so a copy that cannot be made or filled is reported as a
    // failure.
    int code = protocol::archiver_failed;
    const int fd = posix::create_new(copy, 0600);
    if (fd >= 0) {
        const bool copied = original.copy(how.begin, how.end - how.begin, write_into(fd)) == 0;
        if (posix::finish_new(fd, 0, 0) == 0 && copied) {
            // The copy is closed by now. A code other than 0 skips everything below and goes back
            // to the caller as it is.
            code = how.change(copy);
        }
    }
    if (code == 0) {
        // With nothing around the part the tool owns, its copy is the result.
        const bool plain = how.begin == 0 && how.end == original.size();
        size_t length = 0;
        // Also sets `length`, how many bytes of the changed copy are carried over; it matters only
        // when other bytes surround the range.
        bool sound = how.copy_sound(copy, length);
        std::string made = copy;
        if (sound && !plain) {
            ByteSource rewritten;
            // With begin 100, end 500 and a size of 520 the tail is 20 bytes; if the changed part
            // is 350 long, the result must be 470, its tail starting at 450.
            const size_t tail = original.size() - how.end;
            sound = rewritten.open(copy) == 0 && length <= rewritten.size() &&
                    fill_beside(
                        archive, "",
                        [&](const TakePiece& put) {
                            return original.copy(0, how.begin, put) == 0 &&
                                           rewritten.copy(0, length, put) == 0 &&
                                           original.copy(how.end, tail, put) == 0
                                       ? 0
                                       : -1;
                        },
                        made) == 0;
            ByteSource result;
            // The joined file is opened afresh and its head and tail compared with the original's.
            // `result_sound` is required here: an empty one counts as unsound.
            sound = sound && result.open(made) == 0 && result.size() == how.begin + length + tail &&
                    result.same_bytes(0, original, 0, how.begin) &&
                    result.same_bytes(how.begin + length, original, how.end, tail) &&
                    how.result_sound && how.result_sound(made);
            // The joined file lies outside the staging directory, so it needs its own removal; the
            // copy inside goes with the directory.
            if (!sound && made != copy) {
                unlink(made.c_str());
            }
        }
        if (!sound) {
            fprintf(stderr, "the rewritten archive would not hold what it should: it is kept as "
                            "it was\n");
            code = protocol::archiver_failed;
        } else if (put_in_place(made, archive) != 0) {
            code = protocol::archiver_failed;
        }
    }
    // Reached on success and failure alike; a copy used as the result has already been renamed out
    // of the directory.
    posix::remove_tree(work);
    return code;
}

} // namespace tools
