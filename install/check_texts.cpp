/*
 * Checks a text directory in two steps: the path must be a directory, then each of two files must
 * be in it. A path that fails the first step ends the check, so the files are not reported missing
 * as well.
 */
#include "install/check_texts.h"

#include <strings.h>

#include <sys/stat.h>

#include "platform/posix/dir_walk.h"

bool has_file_named(const std::string& dir, const char* name) {
    // The stat in check_text_directory follows a symbolic link to the directory, so the walk is
    // told to follow one at its top too.
    posix::WalkOptions options;
    options.follow_top = true;
    bool found = false;
    (void)posix::walk_tree(dir, options, [&](const posix::WalkEntry& entry) {
        // A directory or a link of that name does not count, and a match stays once found. The
        // walk's own result is dropped, so a failed walk reads as not found.
        found = found || (strcasecmp(entry.name, name) == 0 && S_ISREG(entry.info.st_mode));
        return posix::WalkStep::next;
    });
    return found;
}

void check_text_directory(const std::string& dir, const std::string& subject,
                          const std::string& named, CheckReport& report) {
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        report.fail(subject, dir + " (" + named +
                                 ") is not a directory: KRO-SCAN finds neither its comment nor "
                                 "the sysop log");
        return;
    }
    report.ok(subject, dir + " (" + named + ")");
    const struct {
        const char* name;
        const char* what;
    } files[] = {{"KRO-SCAN.CMT", "the comment stamped into ARJ and ZIP archives"},
                 {"KRO-SCAN.ADS", "the names of ad files to remove, one a line (an empty file "
                                  "removes none)"}};
    for (const auto& file : files) {
        if (has_file_named(dir, file.name)) {
            report.ok(subject, std::string(file.name) + " is there");
        } else {
            report.fail(subject, std::string("no ") + file.name + " in " + dir + ": put " +
                                     file.what + " there");
        }
    }
}
