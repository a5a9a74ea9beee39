/*
 * Finds the four programs to install by trying three layouts in turn and taking the first in which
 * all four are executable regular files; programs from different layouts are never mixed.
 * `payload` is set only on success, while `tried` lists the paths of each layout that failed.
 */
#include "install/payload.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_program(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The path without "..", for what kro-install tells the sysop.
std::string resolved(const std::string& path) {
    // Falls back to the path as given when it cannot be resolved.
    char full[PATH_MAX] = {};
    return realpath(path.c_str(), full) != nullptr ? std::string(full) : path;
}

} // namespace

int find_payload(const std::string& self_dir, Payload& payload, std::string& tried) {
    const std::string lib = self_dir + "/../lib/kro-scan";
    // In each pair the second directory is for kro-tool, the first for the rest. From /opt/bin
    // these are /opt/bin with /opt/bin/tools, /opt/bin alone, then /opt/lib/kro-scan.
    const std::string places[][2] = {
        {self_dir, self_dir + "/tools"}, {self_dir, self_dir}, {lib, lib}};
    tried.clear();
    for (const auto& place : places) {
        const Payload here{place[0] + "/kro-scan", place[1] + "/kro-tool",
                           place[0] + "/kro-wwiv5-event", place[0] + "/kro-status-event"};
        if (is_program(here.program) && is_program(here.tool) && is_program(here.event) &&
            is_program(here.status_event)) {
            payload = Payload{resolved(here.program), resolved(here.tool), resolved(here.event),
                              resolved(here.status_event)};
            return 0;
        }
        tried += (tried.empty() ? "" : "; ") + here.program + ", " + here.tool + ", " + here.event +
                 ", " + here.status_event;
    }
    return -1;
}
