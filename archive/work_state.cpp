#include "archive/work_state.h"

#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/paths.h"
#include "session/settings_record.h"

namespace {

constexpr const char* state_name = "/.kroscan";

void remove_host_tree(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        unlink(path.c_str());
        return;
    }
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
                remove_host_tree(path + "/" + entry->d_name);
            }
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

} // namespace

void clear_work_state() {
    char host[dos::host_path_max] = {};
    if (work_dir[0] == '\0' || dos::host_path(work_dir, host, sizeof host) != 0) {
        return;
    }
    remove_host_tree(std::string(host) + state_name);
}
