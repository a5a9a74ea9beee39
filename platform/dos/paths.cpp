/*
 * Translates names both ways between DOS and the host. host_path resolves a DOS path and hands the
 * host path over whole or fails. dos_form goes the other way: it finds the real host path, picks
 * the mapped drive directory lying deepest above it, and has append_dos_names spell each remaining
 * component through dos_name_of. Failures return -1, with the reason in dos::error.
 */
#include "platform/dos/paths.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/dos/path_resolve.h"

namespace dos {

namespace {

// The terminating NUL needs room too: 12 characters fit a capacity of 13, not 12. On failure out
// stays untouched.
bool copy_out(const std::string& text, char* out, size_t capacity) {
    if (out == nullptr || text.size() >= capacity) {
        error = err_not_found; // never cut into another path
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Follows every symlink, so the whole path must exist. An empty host stands for the current
// directory. dos::error is left for the caller to set.
bool real_path_of(const std::string& host, std::string& real) {
    char buffer[PATH_MAX];
    if (::realpath(host.empty() ? "." : host.c_str(), buffer) == nullptr) {
        return false;
    }
    real = buffer;
    return true;
}

// The real host path of what `resolved` names, its last component not
// followed (a symlink is an entry of its own).
bool real_entry_path(const ResolvedPath& resolved, std::string& real) {
    // These have no entry name of their own to keep, so the whole path is followed.
    if (resolved.name.empty() || resolved.name == "." || resolved.name == "..") {
        return real_path_of(resolved.host, real);
    }
    std::string dir;
    if (!real_path_of(resolved.dir, dir)) {
        return false;
    }
    real = join_host(dir, resolved.name);
    return true;
}

// True when `dir` is `path` or one of its ancestors.
bool is_prefix_dir(const std::string& dir, const std::string& path) {
    // The root already ends in its slash, so the test below would look for a second one and turn
    // down "/srv".
    if (dir == "/") {
        return true;
    }
    // "/srv/c" holds "/srv/c/a" but not "/srv/cd": a slash must follow the prefix.
    return path.compare(0, dir.size(), dir) == 0 &&
           (path.size() == dir.size() || path[dir.size()] == '/');
}

// Appends the DOS names of the components of host path `rest` (below host
// directory `dir`) to `text`, separated by backslashes.
bool append_dos_names(std::string dir, const std::string& rest, std::string& text) {
    size_t at = 0;
    bool first = true;
    while (at < rest.size()) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) {
            end = rest.size();
        }
        if (end > at) {
            std::string name = rest.substr(at, end - at);
            // Eight characters, a dot, three more and the NUL make 13.
            char dos_name[13];
            if (name == "." || name == "..") {
                std::strcpy(dos_name, name.c_str());
            } else if (dos_name_of(dir.empty() ? "." : dir.c_str(), name.c_str(), dos_name,
                                   sizeof dos_name) != 0) {
                return false;
            }
            if (!first) {
                text += '\\';
            }
            text += dos_name;
            first = false;
            // dir grows by the host name, not the DOS name, because the next alias is looked up in
            // the host directory.
            dir = join_host(dir, name);
        }
        at = end + 1;
    }
    return true;
}

} // namespace

int host_path(const char* dos_path, char* out, size_t capacity, Resolve mode) {
    ResolvedPath resolved;
    if (resolve_path(dos_path, mode, false, resolved) != 0) {
        return -1;
    }
    return copy_out(resolved.host, out, capacity) ? 0 : -1;
}

int dos_form(const char* outside_path, char* out, size_t capacity) {
    ResolvedPath resolved;
    if (resolve_path(outside_path, Resolve::existing, true, resolved) != 0) {
        return -1;
    }
    std::string real;
    if (!real_entry_path(resolved, real)) {
        error = err_not_found;
        return -1;
    }

    char best_letter = 0;
    std::string best_dir;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char* mapped = drive_directory(letter);
        std::string mapped_real;
        // Both sides are real paths, so a mapping through a symlink still matches. The strict
        // comparison lets the longest directory win and, between equals, the earlier letter: with
        // C on /srv and D on /srv/tools, /srv/tools/a goes under D.
        if (mapped != nullptr && real_path_of(mapped, mapped_real) &&
            is_prefix_dir(mapped_real, real) && mapped_real.size() > best_dir.size()) {
            best_letter = letter;
            best_dir = mapped_real;
        }
    }

    std::string text;
    bool named = false;
    if (best_letter != 0) {
        text = std::string(1, best_letter) + ":\\";
        // For "/srv/c" and "/srv/c/docs" rest is "/docs"; the empty component before its slash is
        // skipped later.
        std::string rest = best_dir == "/" ? real.substr(1) : real.substr(best_dir.size());
        named = append_dos_names(best_dir, rest, text);
    } else if (resolved.absolute) {
        text = "\\";
        named = append_dos_names("/", real.substr(1), text);
    } else {
        std::string rest;
        for (const std::string& name : resolved.names) {
            rest += name;
            rest += '/';
        }
        // Works from the components as resolved, "." and ".." included, so the result stays
        // relative.
        named = append_dos_names("", rest, text);
    }
    if (!named) {
        error = err_not_found;
        return -1;
    }
    return copy_out(text, out, capacity) ? 0 : -1;
}

int dos_name_of(const char* host_dir, const char* host_name, char* out, size_t capacity) {
    if (host_dir == nullptr || host_name == nullptr) {
        error = err_not_found;
        return -1;
    }
    std::string name;
    if (is_valid_83(host_name)) {
        name = host_name; // an all-upper-case valid name is always its own DOS name
    } else if (!index_dos_name(host_dir, host_name, name)) {
        error = err_not_found;
        return -1;
    }
    if (name.size() >= capacity || out == nullptr) {
        error = err_not_found;
        return -1;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
}

} // namespace dos
