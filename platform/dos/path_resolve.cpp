#include "platform/dos/path_resolve.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "platform/dos/dir_index.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/errors.h"
#include "protocol/environment.h"

namespace dos {

namespace {

constexpr size_t host_name_max = NAME_MAX;

bool exists(const std::string& host) {
    struct stat st {};
    return lstat(host.c_str(), &st) == 0;
}

// The host name of the entry `component` names in `dir`.
bool lookup(const std::string& dir, const std::string& component, bool any_host_name, bool sure,
            std::string& host_name) {
    // An outside path is a host path first: the entry it names as written
    // is the one meant, even where a case twin owns the DOS spelling.
    if (any_host_name && exists(join_host(dir, component))) {
        host_name = component;
        return true;
    }
    std::string upper = upper_ascii(component);
    if (is_valid_83(upper.c_str())) {
        // An all-upper-case host name always owns its DOS name: one lstat
        // settles the common case without reading the directory.
        if (exists(join_host(dir, upper))) {
            host_name = upper;
            return true;
        }
        if (index_host_name(dir, upper, host_name, sure)) {
            return true;
        }
    }
    if (!any_host_name && is_plain_host_name(component) && exists(join_host(dir, component))) {
        host_name = component;
        return true;
    }
    return false;
}

bool has_wildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

int fail(int code) {
    error = code;
    return -1;
}

} // namespace

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string join_host(const std::string& dir, const std::string& name) {
    if (dir.empty()) {
        return name;
    }
    if (dir.back() == '/') {
        return dir + name;
    }
    return dir + "/" + name;
}

const char* drive_directory(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    if (letter < 'A' || letter > 'Z') {
        return nullptr;
    }
    const protocol::VariableName variable = protocol::drive_variable(letter);
    const char* dir = ::getenv(variable.text);
    return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

int resolve_path(const char* dos_path, Resolve mode, bool any_host_name, ResolvedPath& out) {
    out = ResolvedPath{};
    if (dos_path == nullptr || *dos_path == '\0') {
        return fail(err_not_found);
    }
    const char* p = dos_path;
    std::string dir;
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
        const char* mapped = drive_directory(p[0]);
        if (mapped == nullptr) {
            return fail(err_not_found);
        }
        dir = mapped;
        out.absolute = true;
        p += 2;
    } else if (is_separator(*p)) {
        dir = "/";
        out.absolute = true;
    }
    if (dir.size() >= host_path_max) {
        return fail(err_not_found);
    }

    std::vector<std::string> components;
    while (*p != '\0') {
        while (is_separator(*p)) {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && !is_separator(*p)) {
            ++p;
        }
        if (p > start) {
            if (static_cast<size_t>(p - start) > host_name_max) {
                return fail(err_not_found);
            }
            components.emplace_back(start, p);
            std::string& added = components.back();
            if (!any_host_name && added.size() > 1 && added.back() == '.' &&
                added.find('.') == added.size() - 1) {
                added.pop_back(); // "NAME." is DOS's way of writing NAME without extension
            }
        }
    }
    if (components.empty()) {
        if (dir.empty()) {
            return fail(err_not_found);
        }
        out.host = dir;
        return 0;
    }

    for (size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        bool last = i + 1 == components.size();
        std::string host_name;
        if (component == "." || component == "..") {
            host_name = component;
        } else if (!lookup(dir, component, any_host_name, !last || mode != Resolve::create,
                           host_name)) {
            if (!last) {
                return fail(err_path_not_found);
            }
            if (mode != Resolve::create) {
                return fail(err_not_found);
            }
            std::string upper = upper_ascii(component);
            if (has_wildcard(component) ||
                !(is_valid_83(upper.c_str()) || is_plain_host_name(component))) {
                // DOS never creates a name it could not show; the host
                // name would only be reachable through an alias.
                return fail(err_access);
            }
            host_name = component;
            out.missing = true;
        }
        std::string next = join_host(dir, host_name);
        if (next.size() >= host_path_max) {
            return fail(err_not_found);
        }
        // A "." or ".." after a name steps through it only when it is a
        // directory: "FILE.TXT\.." names nothing, as on DOS.
        if (!last && (components[i + 1] == "." || components[i + 1] == "..")) {
            struct stat info {};
            if (stat(next.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                return fail(err_path_not_found);
            }
        }
        out.names.push_back(host_name);
        if (last) {
            out.dir = dir;
            out.name = host_name;
            out.host = next;
        }
        dir = std::move(next);
    }
    return 0;
}

} // namespace dos
