/*
 * Turns the path a sysop names into a resolved home directory, and that home together with the
 * board's settings into the quarantine's place. The home is found by testing for the program file,
 * while the quarantine's place is only computed, not looked up on disk.
 */
#include "settings/board_home.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "protocol/scanner_home.h"
#include "settings/settings_environment.h"

namespace {

bool holds_program(const std::string& dir) {
    struct stat info {};
    return stat((dir + "/" + protocol::program_file_name).c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

} // namespace

int find_scanner_home(const std::string& root, std::string& home, std::string& problem) {
    char resolved[PATH_MAX] = {};
    if (realpath(root.c_str(), resolved) == nullptr) {
        problem = root + ": " + std::strerror(errno);
        return -1;
    }
    // The folder below is tried first: /bbs with the program in /bbs/kroscan gives /bbs/kroscan,
    // and /bbs/kroscan named directly fails this test and is taken by the next one.
    const std::string below = std::string(resolved) + "/" + home_folder;
    if (holds_program(below)) {
        home = below;
        return 0;
    }
    if (holds_program(resolved)) {
        home = resolved;
        return 0;
    }
    problem = std::string("no scanner's home at ") + resolved + " (no " + home_folder + "/" +
              protocol::program_file_name + "): is KRO-SCAN set up on this board?";
    return -1;
}

std::string quarantine_directory(const std::string& home, const SettingsFile& settings) {
    const EffectiveSetting place = effective_setting(settings, protocol::quarantine_dir_setting);
    // A value that is no usable path, even one from the environment, leads to the home's folder;
    // the file's value is not tried after it.
    if (place.source != SettingSource::none &&
        protocol::read_host_path(place.value.c_str(), protocol::quarantine_dir_setting)) {
        return place.value;
    }
    return home + "/" + protocol::quarantine_folder;
}
