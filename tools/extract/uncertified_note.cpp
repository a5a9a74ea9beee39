/*
 * Keeps the notes that mark an extraction as unproven, one file for each extraction in the work
 * directory's state directory. The existence of the file is the signal and its text only explains
 * it, so failures to write the text are let pass while a failure to create the file is an error.
 * The order is open, add reasons, then withdraw; a process that dies in between leaves the note
 * standing.
 */
#include "tools/extract/uncertified_note.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/dir_walk.h"
#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "protocol/work_state_names.h"

namespace tools {

namespace {

constexpr const char* note_prefix = protocol::uncertified_note_prefix;

} // namespace

std::string work_state_directory(const std::string& work_dir) {
    return work_dir + "/" + protocol::work_state_name;
}

int open_uncertified_note(const std::string& work_dir, const std::string& archive,
                          std::string& note_path) {
    const std::string state = work_state_directory(work_dir);
    // An earlier extraction may have made the directory already, so EEXIST goes on to the check
    // below.
    if (mkdir(state.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    struct stat info {};
    // mkdir answers EEXIST for a file or a symlink of that name as well; lstat does not follow a
    // link, so only a real directory passes.
    if (lstat(state.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return -1;
    }
    std::string path;
    int fd = posix::create_unique(state + "/" + note_prefix, "", path);
    if (fd < 0) {
        return -1;
    }
    int written = posix::write_all(fd, "extraction of " + archive + " not finished\n");
    close(fd);
    // An empty note still counts: a disk that filled at once cannot hide it.
    (void)written;
    note_path = path;
    return 0;
}

void add_uncertified_reason(const std::string& note_path, const std::string& reason) {
    // No O_CREAT: a reason can only be added to a note that exists. O_APPEND puts it after the
    // opening line and earlier reasons.
    int fd = open(note_path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    (void)posix::write_all(fd, reason + "\n");
    close(fd);
}

void withdraw_uncertified_note(const std::string& note_path) {
    // The program's own note of the extraction lies beside this one.
    const size_t cut = note_path.rfind('/');
    if (cut != std::string::npos) {
        // Goes first, so that a stop between the two unlinks still leaves the uncertified note in
        // place.
        unlink((note_path.substr(0, cut + 1) + protocol::extraction_pending_note).c_str());
    }
    unlink(note_path.c_str());
}

bool uncertified_notes(const std::string& work_dir, std::string& reasons) {
    posix::WalkOptions options;
    options.follow_top = true;
    bool found = false;
    (void)posix::walk_tree(work_state_directory(work_dir), options,
                           [&](const posix::WalkEntry& entry) {
                               if (strncmp(entry.name, note_prefix, strlen(note_prefix)) != 0) {
                                   return posix::WalkStep::next;
                               }
                               // Set before the text is read, so a note that is empty or cannot be
                               // read still counts.
                               found = true;
                               std::string text;
                               // At most the first 4096 bytes of each note are taken.
                               if (posix::read_file_start(entry.path, 4096, text) == 0) {
                                   reasons += text;
                               }
                               return posix::WalkStep::next;
                           });
    return found;
}

} // namespace tools
