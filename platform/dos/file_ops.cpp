// Existence, deletion, directories and attributes, with DOS semantics.

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/path_resolve.h"

namespace dos {

namespace {

int fail(int code) {
    error = code;
    return -1;
}

// A leading dot hides a host name; "." and ".." name a directory itself.
bool is_hidden_name(const std::string& name) {
    return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

// DOS looks a path up to its last separator and then for the name behind
// it: with nothing behind it there is no name to find, and the call fails
// with "path not found" even where the directory itself exists ("C:\UP\",
// "C:\"). A list line that names a directory so is therefore no upload.
bool names_nothing_behind_separator(const char* path) {
    const size_t length = path == nullptr ? 0 : std::strlen(path);
    return length > 0 && is_separator(path[length - 1]);
}

} // namespace

int access(const char* path, int mode) {
    if (mode != 0 && mode != 2 && mode != 4 && mode != 6) {
        return fail(err_invalid);
    }
    if (names_nothing_behind_separator(path)) {
        return fail(err_path_not_found);
    }
    ResolvedPath resolved;
    if (resolve_path(path, Resolve::existing, false, resolved) != 0) {
        return -1;
    }
    struct stat st {};
    if (lstat(resolved.host.c_str(), &st) != 0) {
        return fail(from_host_errno(errno));
    }
    if (mode == 0) {
        return 0;
    }
    if (S_ISLNK(st.st_mode)) {
        return fail(err_access); // it exists, but it is never opened
    }
    // Write access also asks for the read-only attribute to be clear, as
    // on DOS, even for a user the host would let write anyway.
    if ((mode & 2) != 0 && (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) {
        return fail(err_access);
    }
    int host_mode = ((mode & 2) != 0 ? W_OK : 0) | ((mode & 4) != 0 ? R_OK : 0);
    if (::access(resolved.host.c_str(), host_mode) != 0) {
        return fail(from_host_errno(errno));
    }
    return 0;
}

int unlink(const char* path) {
    ResolvedPath resolved;
    if (resolve_path(path, Resolve::existing, false, resolved) != 0) {
        return -1;
    }
    struct stat st {};
    if (resolved.name.empty() || lstat(resolved.host.c_str(), &st) != 0) {
        return fail(err_not_found);
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(err_access);
    }
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        return fail(err_access); // a read-only file is not deleted, as on DOS
    }
    index_before_change(resolved.dir);
    // unlink(2) removes a symlink itself, never what it points to.
    if (::unlink(resolved.host.c_str()) != 0) {
        return fail(from_host_errno(errno));
    }
    index_note_removed(resolved.dir, resolved.name);
    return 0;
}

int mkdir(const char* path) {
    ResolvedPath resolved;
    if (resolve_path(path, Resolve::create, false, resolved) != 0) {
        return -1;
    }
    if (!resolved.missing) {
        return fail(err_access); // DOS refuses to make a directory that is there
    }
    index_before_change(resolved.dir);
    if (::mkdir(resolved.host.c_str(), 0777) != 0) {
        return fail(from_host_errno(errno));
    }
    index_note_added(resolved.dir, resolved.name);
    return 0;
}

int get_attributes(const char* path, unsigned& attributes) {
    if (names_nothing_behind_separator(path)) {
        return fail(err_path_not_found);
    }
    ResolvedPath resolved;
    if (resolve_path(path, Resolve::existing, false, resolved) != 0) {
        return -1;
    }
    struct stat st {};
    if (lstat(resolved.host.c_str(), &st) != 0) {
        return fail(from_host_errno(errno));
    }
    attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes |= attr_directory;
    } else {
        attributes |= attr_archive;
    }
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        attributes |= attr_read_only;
    }
    if (is_hidden_name(resolved.name)) {
        attributes |= attr_hidden;
    }
    return 0;
}

int set_attributes(const char* path, unsigned attributes) {
    ResolvedPath resolved;
    if (resolve_path(path, Resolve::existing, false, resolved) != 0) {
        return -1;
    }
    struct stat st {};
    if (lstat(resolved.host.c_str(), &st) != 0) {
        return fail(from_host_errno(errno));
    }
    bool read_only = (attributes & attr_read_only) != 0;
    if (S_ISLNK(st.st_mode)) {
        // A symlink has no mode of its own; changing it would change the
        // file outside it points to. Clearing read-only is already true.
        return read_only ? fail(err_access) : 0;
    }
    mode_t mode = st.st_mode & 07777;
    mode = read_only ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    if (mode != (st.st_mode & 07777) && fchmodat(AT_FDCWD, resolved.host.c_str(), mode, 0) != 0) {
        return fail(from_host_errno(errno));
    }
    return 0;
}

} // namespace dos
