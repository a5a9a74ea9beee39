#include "install/board_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install/upload_cmd.h"
#include "platform/posix/read_file.h"
#include "platform/posix/replace_file.h"
#include "platform/posix/write_new.h"
#include "protocol/scanner_home.h"
#include "protocol/settings_record.h"
#include "protocol/tool_names.h"
#include "session/settings_record.h"
#include "settings/settings_file.h"
#include "settings/settings_template.h"

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "kro-install: %s\n", what.c_str());
    return 1;
}

std::string error_text() {
    return std::strerror(errno);
}

bool read_file(const std::string& path, std::string& bytes) {
    return posix::read_whole_file(path, bytes, posix::read_any_file) == 0;
}

// A file of its own under `path`, whatever an earlier run left there, in
// the mode given whatever the umask, on the disk before it is relied on.
bool write_file(const std::string& path, const std::string& bytes, mode_t mode) {
    unlink(path.c_str());
    return posix::write_new_file(path, bytes, mode,
                                 posix::new_file_sync | posix::new_file_exact_mode) == 0;
}

// Through a name of its own and a rename: a program that is running (a
// node scanning now) keeps its old file, the next start gets the new one.
bool install_copy(const std::string& from, const std::string& to, std::string& problem) {
    const int in = posix::open_for_reading(from, posix::read_any_file);
    if (in < 0) {
        problem = "cannot read " + from + ": " + error_text();
        return false;
    }
    posix::Sibling how;
    how.fixed_path = to + ".new";
    how.mode = 0755;
    posix::CopyFault fault = posix::CopyFault::none;
    const int copied = posix::replace_file_from(to, in, how, &fault);
    const int failure = errno;
    close(in);
    if (copied != 0) {
        errno = failure;
        problem = (fault == posix::CopyFault::read ? "cannot read " + from : "cannot write " + to) +
                  ": " + error_text();
        return false;
    }
    return true;
}

// The record behind an installed KRO-SCAN.EXE, when it has one.
std::string present_record(const std::string& path) {
    std::string bytes;
    if (!read_file(path, bytes) || bytes.size() < protocol::settings_record_size) {
        return {};
    }
    std::string record = bytes.substr(bytes.size() - protocol::settings_record_size);
    return std::memcmp(record.data(), protocol::settings_record_marker,
                       sizeof protocol::settings_record_marker) == 0
               ? record
               : std::string();
}

// KRO-SCAN.EXE: the program and its settings record, the one present kept.
bool install_program(const std::string& home, const std::string& program, bool& kept,
                     std::string& problem) {
    const std::string target = home + "/" + protocol::program_file_name;
    const std::string record = present_record(target);
    kept = !record.empty();
    std::string bytes;
    if (!read_file(program, bytes)) {
        problem = "cannot read " + program + ": " + error_text();
        return false;
    }
    // An 8.3 name in the home, so that the settings code reaches it as the
    // program reaches its own file.
    const std::string temporary = home + "/KRO-SCAN.NEW";
    if (!write_file(temporary, kept ? bytes + record : bytes, 0755)) {
        problem = "cannot write " + temporary + ": " + error_text();
        return false;
    }
    if (!kept) {
        char cwd[4096] = {};
        const bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
        const bool moved = chdir(home.c_str()) == 0;
        const int written = moved ? install_settings_record("KRO-SCAN.NEW") : -1;
        if (have_cwd && chdir(cwd) != 0) {
            problem = "cannot return to " + std::string(cwd);
            return false;
        }
        if (written != 0) {
            unlink(temporary.c_str());
            problem = "cannot write the settings record of " + temporary;
            return false;
        }
    }
    if (posix::rename_into_place(temporary, target) != 0) {
        problem = "cannot write " + target + ": " + error_text();
        return false;
    }
    return true;
}

// The board's settings file, written once: a sysop's own stays as it is.
bool write_settings_file(const std::string& home, bool& kept, std::string& problem) {
    const std::string path = home + "/" + protocol::settings_file_name;
    kept = false;
    if (posix::write_new_file(path, settings_template(home), 0644, posix::new_file_sync) == 0) {
        return true;
    }
    kept = errno == EEXIST;
    if (!kept) {
        problem = "cannot write " + path + ": " + error_text();
    }
    return kept;
}

// When run as root, what it made belongs to the board's owner (who owns
// wwiv.ini): the BBS writes the chain copy, the work directory, the
// settings record, the quarantine and the held uploads as that user.
void give_to_board_owner(const std::vector<std::string>& paths, const struct stat& ini_info) {
    if (geteuid() != 0) {
        return;
    }
    for (const std::string& path : paths) {
        if (lchown(path.c_str(), ini_info.st_uid, ini_info.st_gid) != 0) {
            std::fprintf(stderr, "kro-install: cannot give %s to the board's owner: %s\n",
                         path.c_str(), error_text().c_str());
        }
    }
}

} // namespace

int set_up_board(const std::string& root_argument, const Payload& payload) {
    char resolved[4096] = {};
    if (realpath(root_argument.c_str(), resolved) == nullptr) {
        return fail(root_argument + ": " + error_text());
    }
    const std::string root = resolved;
    const std::string ini_path = root + "/wwiv.ini";
    struct stat ini_info {};
    std::string ini;
    if (stat(ini_path.c_str(), &ini_info) != 0 || !read_file(ini_path, ini)) {
        return fail(ini_path + ": " + error_text() + " (is " + root + " a WWIV 5 board?)");
    }
    const std::string home = root + "/kroscan";
    const std::string event = home + "/kro-wwiv5-event";
    const std::string value = upload_cmd_value(event);
    if (value.empty()) {
        return fail("the board's path " + root +
                    " holds a quote, \"%\", \";\" or a control character, which WWIV's "
                    "UPLOAD_CMD line cannot carry");
    }
    IniEdit edit;
    if (set_upload_cmd(ini, value, edit) != 0) {
        return fail(ini_path + " has no [WWIV] section");
    }

    if (mkdir(home.c_str(), 0755) != 0 && errno != EEXIST) {
        return fail("cannot make " + home + ": " + error_text());
    }
    std::string problem;
    bool record_kept = false;
    if (!install_program(home, payload.program, record_kept, problem)) {
        return fail(problem);
    }
    std::vector<std::string> made = {home, home + "/" + protocol::program_file_name};
    for (const char* name : protocol::tool_names) {
        if (!install_copy(payload.tool, home + "/" + name, problem)) {
            return fail(problem);
        }
        made.push_back(home + "/" + name);
    }
    if (!install_copy(payload.event, event, problem)) {
        return fail(problem);
    }
    made.push_back(event);
    for (const char* folder : {protocol::quarantine_folder, protocol::held_folder}) {
        const std::string dir = home + "/" + folder;
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            return fail("cannot make " + dir + ": " + error_text());
        }
        made.push_back(dir);
    }
    bool settings_kept = false;
    if (!write_settings_file(home, settings_kept, problem)) {
        return fail(problem);
    }
    if (!settings_kept) {
        made.push_back(home + "/" + protocol::settings_file_name);
    }
    give_to_board_owner(made, ini_info);

    // wwiv.ini last: the event it names is in place by then.
    const std::string backup = ini_path + ".kro-scan.bak";
    const std::string temporary = ini_path + ".kro-scan.new";
    if (!write_file(backup, ini, ini_info.st_mode & 07777)) {
        return fail("cannot write " + backup + ": " + error_text());
    }
    posix::Sibling how;
    how.fixed_path = temporary;
    how.mode = ini_info.st_mode & 07777;
    if (posix::replace_file(ini_path, edit.text, how) != 0) {
        return fail("cannot write " + ini_path + ": " + error_text());
    }
    give_to_board_owner({ini_path, backup}, ini_info);

    std::printf("kro-install: the scanner's home is %s\n", home.c_str());
    std::string adapters;
    for (const char* name : protocol::tool_names) {
        adapters += std::string(" ") + name;
    }
    std::printf("  %s (settings record %s),%s,\n", protocol::program_file_name,
                record_kept ? "kept" : "new", adapters.c_str());
    std::printf("  kro-wwiv5-event, %s/ (failed uploads are kept there), %s/ (uploads while "
                "they are judged),\n",
                protocol::quarantine_folder, protocol::held_folder);
    std::printf("  %s (the board's settings, %s)\n", protocol::settings_file_name,
                settings_kept ? "kept as it was" : "new: every setting at its default");
    std::printf("kro-install: %s: UPLOAD_CMD %s in [WWIV]; the file as it was is %s\n",
                ini_path.c_str(), edit.replaced > 0 ? "replaced" : "added", backup.c_str());
    std::printf("  UPLOAD_CMD = %s\n", value.c_str());
    for (const std::string& section : edit.overriding) {
        std::printf("kro-install: warning: [%s] sets an UPLOAD_CMD of its own, which that node "
                    "uses instead: remove it there\n",
                    section.c_str());
    }
    return 0;
}
