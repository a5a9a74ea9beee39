/*
 * Judges directories on behalf of an account that need not be the one running the check, which is
 * why it works from permission bits: access() would answer for the calling process. board_user
 * gathers the account's ids and groups, bits_of picks the bits they give on one directory,
 * writable_by applies that along a whole path, and check_places turns the answers into report
 * lines. The work directories are found by name, and the free space is set against the extraction
 * limit.
 */
#include "install/check_places.h"

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/posix/dir_walk.h"
#include "settings/settings_environment.h"

namespace {

// The primary group is tested apart from the list, which stays empty when the account is not
// known.
bool in_group(const BoardUser& user, gid_t gid) {
    return user.gid == gid ||
           std::find(user.groups.begin(), user.groups.end(), gid) != user.groups.end();
}

// The permission bits `user` has on `info` (of r, w, x as 4, 2, 1).
int bits_of(const BoardUser& user, const struct stat& info) {
    // Root is not held back by a directory's permission bits.
    if (user.uid == 0) {
        return 7;
    }
    // The first class that matches decides, as in the kernel: an owner with mode 0077 gets 0 here,
    // even though group and others have every bit.
    if (info.st_uid == user.uid) {
        return (info.st_mode >> 6) & 7;
    }
    if (in_group(user, info.st_gid)) {
        return (info.st_mode >> 3) & 7;
    }
    return info.st_mode & 7;
}

} // namespace

BoardUser board_user(uid_t uid, gid_t gid) {
    BoardUser user;
    user.uid = uid;
    user.gid = gid;
    user.name = "uid " + std::to_string(uid);
    if (const passwd* account = getpwuid(uid)) {
        user.name = account->pw_name;
        int count = 64;
        std::vector<gid_t> groups(static_cast<size_t>(count));
        // With more than 64 groups the call returns a negative value and sets count to the number
        // needed, so the list is resized and filled by a second call.
        if (getgrouplist(account->pw_name, gid, groups.data(), &count) < 0) {
            groups.resize(static_cast<size_t>(count));
            getgrouplist(account->pw_name, gid, groups.data(), &count);
        }
        // Drops the unused slots; left in, their zeros would count as membership of group 0.
        groups.resize(static_cast<size_t>(std::max(count, 0)));
        user.groups = groups;
    }
    return user;
}

bool writable_by(const BoardUser& user, const std::string& path) {
    struct stat info {};
    // Making or removing an entry takes both write (2) and search (1) on the directory, hence the
    // mask 3: group bits r-x are 5, and 5 & 3 is 1, so that is refused. Relative paths are refused
    // too, since the walk below starts from the root.
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || (bits_of(user, info) & 3) != 3) {
        return false;
    }
    // Each directory above needs only the search bit. For /srv/bbs/files this looks at /srv and
    // then /srv/bbs.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        struct stat above {};
        if (stat(path.substr(0, slash).c_str(), &above) != 0 || (bits_of(user, above) & 1) == 0) {
            return false;
        }
    }
    // The loop starts after the leading slash, so the root directory itself is tested here.
    struct stat top {};
    return stat("/", &top) == 0 && (bits_of(user, top) & 1) != 0;
}

void check_places(const BoardUser& user, const std::vector<CheckedPlace>& places,
                  CheckReport& report) {
    // Places that pass are gathered into one ok line, while each one that fails gets a line of its
    // own with its remedy.
    std::string fine;
    for (const CheckedPlace& place : places) {
        struct stat info {};
        const bool there = stat(place.path.c_str(), &info) == 0;
        const std::string parent = place.path.substr(0, place.path.rfind('/'));
        if (!there && place.made_when_missing && writable_by(user, parent)) {
            fine += (fine.empty() ? "" : ", ") + place.what + " (made when first needed)";
        } else if (!there) {
            report.fail("places", place.what + " " + place.path +
                                      " is not there: make it, owned by " + user.name);
        } else if (!S_ISDIR(info.st_mode)) {
            report.fail("places", place.what + " " + place.path + " is not a directory");
        } else if (!writable_by(user, place.path)) {
            report.fail("places", place.what + " " + place.path + " is not writable by " +
                                      user.name +
                                      ", whom the BBS runs as (the owner of its "
                                      "files): chown " +
                                      user.name + " " + place.path);
        } else {
            fine += (fine.empty() ? "" : ", ") + place.what;
        }
    }
    if (!fine.empty()) {
        report.ok("places", "writable by " + user.name + ": " + fine);
    }
}

std::vector<std::string> work_directories(const std::string& home) {
    std::vector<std::string> found;
    posix::WalkOptions options;
    options.follow_top = true;
    (void)posix::walk_tree(home, options, [&](const posix::WalkEntry& entry) {
        const std::string name = entry.name;
        // Accepts WORK followed by nothing or by digits alone: WORK and WORK2 match, WORKS does
        // not.
        if (S_ISDIR(entry.info.st_mode) && name.rfind("WORK", 0) == 0 &&
            name.find_first_not_of("0123456789", 4) == std::string::npos) {
            found.push_back(name);
        }
        return posix::WalkStep::next;
    });
    // Sorted as text, so WORK10 comes before WORK2.
    std::sort(found.begin(), found.end());
    return found;
}

void check_free_space(const std::string& home, const SettingsFile& settings, CheckReport& report) {
    const protocol::Setting& limit_setting = protocol::extract_limit_setting;
    const EffectiveSetting given = effective_setting(settings, limit_setting);
    // The built-in limit stands when no source gives the setting.
    unsigned long long limit_mb = limit_setting.fallback;
    if (given.source != SettingSource::none) {
        protocol::read_whole_number(given.value.c_str(), limit_setting, limit_mb);
    }
    struct statvfs disk {};
    if (statvfs(home.c_str(), &disk) != 0) {
        report.warn("disk", "cannot tell the free space at " + home);
        return;
    }
    // f_bavail counts the blocks open to ordinary users, without the reserve kept for root. The
    // cast makes the product 64 bits wide; 262144 blocks of 4096 bytes give 1024 MiB, and a part
    // of a MiB is dropped.
    const unsigned long long free_mb =
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize / (1024ULL * 1024ULL);
    const std::string limit =
        "the extraction limit of " + std::to_string(limit_mb) + " MiB (KROSCAN_EXTRACT_LIMIT_MB)";
    if (free_mb >= limit_mb) {
        report.ok("disk", std::to_string(free_mb) + " MiB free at " + home +
                              ", where the work directories are: more than " + limit);
    } else {
        report.warn("disk", "only " + std::to_string(free_mb) + " MiB free at " + home +
                                ", less than " + limit +
                                ": an extraction may fill the disk before the limit stops it; "
                                "free space, or lower the limit in the settings file");
    }
}
