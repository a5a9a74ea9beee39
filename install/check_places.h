#pragma once
// kro-install --check: the directories the event and KRO-SCAN write in, as
// the BBS's user (the owner of wwiv.ini) may use them, and the free space
// where the work directories are against one upload's extraction limit.

#include <string>
#include <vector>

#include <sys/types.h>

#include "install/check_report.h"
#include "settings/settings_file.h"

struct BoardUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // the supplementary groups of its account
    std::string name;          // "uid 1000" when the account is not known
};

// The user that owns a board's file.
BoardUser board_user(uid_t uid, gid_t gid);

// Whether `user` may write in the directory `path`, every directory on
// the way to it searchable, by the permission bits alone.
bool writable_by(const BoardUser& user, const std::string& path);

struct CheckedPlace {
    std::string what; // "the quarantine"
    std::string path;
    // Made by the event or KRO-SCAN when it is not there: then its parent
    // must be writable.
    bool made_when_missing = false;
};

void check_places(const BoardUser& user, const std::vector<CheckedPlace>& places,
                  CheckReport& report);

// The work directories KRO-SCAN has made in the home (WORK, WORK2, ...),
// by name: one the BBS's user cannot empty fails every upload of its node.
std::vector<std::string> work_directories(const std::string& home);

// Free space where the work directories are (below `home`) against the
// extraction limit the settings give.
void check_free_space(const std::string& home, const SettingsFile& settings, CheckReport& report);
