/*
 * Builds the scanner's home step by step and stops at the first failure with `problem` set,
 * leaving what was made so far. Running it again is the way on: directories already there are
 * accepted, programs are replaced, and the settings record and settings file are kept. Programs
 * are written under another name and renamed into place, so a node never starts a half-written
 * one. The paths made are gathered in HomeMade, from which give_to_board_owner can hand them over
 * afterwards.
 */
#include "install/home_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/replace_file.h"
#include "platform/posix/write_new.h"
#include "protocol/scanner_home.h"
#include "protocol/settings_record.h"
#include "protocol/tool_names.h"
#include "session/settings_record.h"
#include "settings/settings_template.h"

namespace install {

// Returns 1 so that a caller can report and leave with a failing status in one statement.
int fail(const std::string& what) {
    std::fprintf(stderr, "kro-install: %s\n", what.c_str());
    return 1;
}

// Reads errno as it stands, so it must be called before another call, such as close or unlink, can
// change it.
std::string error_text() {
    return std::strerror(errno);
}

bool read_file(const std::string& path, std::string& bytes) {
    return posix::read_whole_file(path, bytes, posix::read_any_file) == 0;
}

bool write_file(const std::string& path, const std::string& bytes, mode_t mode) {
    // The write below makes a new file and fails where one exists, so an earlier run's file goes
    // first. The result is ignored: usually there is nothing to remove, and a file that cannot be
    // removed makes the write fail.
    unlink(path.c_str());
    return posix::write_new_file(path, bytes, mode,
                                 posix::new_file_sync | posix::new_file_exact_mode) == 0;
}

namespace {

// Through a name of its own and a rename: a program that is running (a
// node scanning now) keeps its old file, the next start gets the new one.
bool install_copy(const std::string& from, const std::string& to, std::string& problem) {
    const int in = posix::open_for_reading(from, posix::read_any_file);
    if (in < 0) {
        problem = "cannot read " + from + ": " + error_text();
        return false;
    }
    posix::Sibling how;
    // A fixed name beside the target, such as HOME/ARJ.new for HOME/ARJ, keeps the rename within
    // one directory.
    how.fixed_path = to + ".new";
    how.mode = 0755;
    posix::CopyFault fault = posix::CopyFault::none;
    const int copied = posix::replace_file_from(to, in, how, &fault);
    // close may change errno, so the copy's own reason is saved here and put back before
    // error_text reads it.
    const int failure = errno;
    close(in);
    if (copied != 0) {
        errno = failure;
        // `fault` tells which side failed, so the message names the source or the target
        // accordingly.
        problem = (fault == posix::CopyFault::read ? "cannot read " + from : "cannot write " + to) +
                  ": " + error_text();
        return false;
    }
    return true;
}

// The record behind an installed KRO-SCAN.EXE, when it has one.
std::string present_record(const std::string& path) {
    std::string bytes;
    // A file shorter than a record cannot hold one, and without this test the unsigned subtraction
    // below would wrap. A missing or unreadable file also gives the empty string, which callers
    // take as no record.
    if (!read_file(path, bytes) || bytes.size() < protocol::settings_record_size) {
        return {};
    }
    // The record is the file's tail: were it 100 bytes long, a file of 1000 bytes would give bytes
    // 900 to 999. The marker at its start tells it from plain program bytes.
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
    // Must be read before the rename at the end, which replaces the file holding it.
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
    // A kept record goes out in the same write as the program. Without one the program is written
    // alone and its record is added below.
    if (!write_file(temporary, kept ? bytes + record : bytes, 0755)) {
        problem = "cannot write " + temporary + ": " + error_text();
        return false;
    }
    if (!kept) {
        char cwd[4096] = {};
        const bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
        // The settings code is given a bare file name, so the process moves into the home for that
        // call. It then returns, since relative paths used later depend on the working directory.
        // If the move fails, `written` is -1 and takes the error path.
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
    // The last step, so that any failure before it leaves the installed KRO-SCAN.EXE untouched.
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
    // An existing file is success, not failure: `kept` is then true and is also what is returned.
    // Trying to create it, rather than looking first, leaves no moment in which another's file
    // could be overwritten.
    kept = errno == EEXIST;
    if (!kept) {
        problem = "cannot write " + path + ": " + error_text();
    }
    return kept;
}

} // namespace

// Does nothing unless run as root, as other users cannot give files away. lchown changes a link
// itself, not what it points to. A failure is printed and the remaining paths are still tried.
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

int make_scanner_home(const std::string& home, const std::string& program, const std::string& tool,
                      const std::string& event, const std::string& event_name, HomeMade& made,
                      std::string& problem) {
    made = HomeMade{};
    // EEXIST lets a second run pass. A directory already there keeps its mode.
    if (mkdir(home.c_str(), 0755) != 0 && errno != EEXIST) {
        problem = "cannot make " + home + ": " + error_text();
        return -1;
    }
    if (!install_program(home, program, made.record_kept, problem)) {
        return -1;
    }
    made.paths = {home, home + "/" + protocol::program_file_name};
    // Every adapter is a copy of the same `tool` under its own name.
    for (const char* name : protocol::tool_names) {
        if (!install_copy(tool, home + "/" + name, problem)) {
            return -1;
        }
        made.paths.push_back(home + "/" + name);
    }
    if (!install_copy(event, home + "/" + event_name, problem)) {
        return -1;
    }
    made.paths.push_back(home + "/" + event_name);
    // Mode 0700 shuts out everyone but the owner, so after a run as root the board's user can
    // enter these only once give_to_board_owner has been called.
    for (const char* folder : {protocol::quarantine_folder, protocol::held_folder}) {
        const std::string dir = home + "/" + folder;
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = "cannot make " + dir + ": " + error_text();
            return -1;
        }
        made.paths.push_back(dir);
    }
    if (!write_settings_file(home, made.settings_kept, problem)) {
        return -1;
    }
    // A kept settings file is not listed, so its ownership stays as the sysop had it.
    if (!made.settings_kept) {
        made.paths.push_back(home + "/" + protocol::settings_file_name);
    }
    return 0;
}

void print_home(const std::string& home, const std::string& event_name, const HomeMade& made) {
    std::printf("kro-install: the scanner's home is %s\n", home.c_str());
    std::string adapters;
    for (const char* name : protocol::tool_names) {
        adapters += std::string(" ") + name;
    }
    std::printf("  %s (settings record %s),%s,\n", protocol::program_file_name,
                made.record_kept ? "kept" : "new", adapters.c_str());
    std::printf("  %s, %s/ (failed uploads are kept there), %s/ (uploads while they are "
                "judged),\n",
                event_name.c_str(), protocol::quarantine_folder, protocol::held_folder);
    std::printf("  %s (the board's settings, %s)\n", protocol::settings_file_name,
                made.settings_kept ? "kept as it was" : "new: every setting at its default");
}

} // namespace install
