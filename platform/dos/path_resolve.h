#pragma once
// A DOS path resolved component by component to the host path it names.

#include <string>
#include <vector>

#include "platform/dos/paths.h"

namespace dos {

struct ResolvedPath {
    std::string host;               // the host path ("" never: relative paths stay relative)
    std::string dir;                // host directory of the last component ("" the current one)
    std::string name;               // host name of the last component ("" for a drive or root)
    std::vector<std::string> names; // host name of every component ("." and ".." kept)
    bool missing = false;           // Resolve::create: the last component does not exist yet
    bool absolute = false;          // from the root or from a drive's directory
};

// Resolves `dos_path`. With `any_host_name`, a component may also be any
// host name as it stands (outside paths); otherwise only DOS names, aliases
// and plain host names (see is_plain_host_name) match. Returns 0, or -1
// with dos::error set.
int resolve_path(const char* dos_path, Resolve mode, bool any_host_name, ResolvedPath& out);

// "dir/name" the way the host wants it ("" is the current directory).
std::string join_host(const std::string& dir, const std::string& name);

// The host directory a drive letter maps to, or null when it is unmapped.
const char* drive_directory(char letter);

bool is_separator(char c);

} // namespace dos
