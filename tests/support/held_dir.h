#pragma once
// Where the event holds a node's upload while it judges it: a directory of
// the scanner's home named for the node, three digits.

#include <cstdio>
#include <string>

namespace kro_test {

inline std::string held_dir(const std::string& home, int node) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", node);
    return home + "/held/" + name;
}

} // namespace kro_test
