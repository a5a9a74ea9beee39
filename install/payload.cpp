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
    char full[PATH_MAX] = {};
    return realpath(path.c_str(), full) != nullptr ? std::string(full) : path;
}

} // namespace

int find_payload(const std::string& self_dir, Payload& payload, std::string& tried) {
    struct Place {
        std::string program, tool, event;
    };
    const std::string lib = self_dir + "/../lib/kro-scan";
    const Place places[] = {
        {self_dir + "/kro-scan", self_dir + "/tools/kro-tool", self_dir + "/kro-wwiv5-event"},
        {self_dir + "/kro-scan", self_dir + "/kro-tool", self_dir + "/kro-wwiv5-event"},
        {lib + "/kro-scan", lib + "/kro-tool", lib + "/kro-wwiv5-event"},
    };
    tried.clear();
    for (const Place& place : places) {
        if (is_program(place.program) && is_program(place.tool) && is_program(place.event)) {
            payload = Payload{resolved(place.program), resolved(place.tool), resolved(place.event)};
            return 0;
        }
        tried +=
            (tried.empty() ? "" : "; ") + place.program + ", " + place.tool + ", " + place.event;
    }
    return -1;
}
