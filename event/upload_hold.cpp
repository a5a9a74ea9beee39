#include "event/upload_hold.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "event/file_moves.h"
#include "platform/posix/dir_walk.h"
#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "protocol/scanner_home.h"

namespace {

constexpr char as_uploaded_name[] = ".uploaded";
constexpr char partial_name[] = ".partial";
constexpr char from_name[] = ".from";
constexpr char hidden_in_prefix[] = ".kro-scan-in.";
constexpr char hidden_out_prefix[] = ".kro-scan-out.";

std::string error_text() {
    return std::strerror(errno);
}

std::string in_hold(const UploadHold& hold, const char* name) {
    return hold.dir + "/" + name;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
                                      : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the upload waits in its own directory while it crosses file
// systems: a name with a leading dot, which no board lists or gives out.
std::string hidden_name(const std::string& origin, const char* prefix,
                        const std::string& node_text) {
    return directory_of(origin) + "/" + prefix + node_text + "." + name_of(origin);
}

bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool make_directory(const std::string& dir, std::string& problem) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "cannot make " + dir + ": " + error_text();
        return false;
    }
    return true;
}

int lock_directory(const std::string& dir, unsigned wait_s, std::string& problem) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        problem = "cannot open " + dir + ": " + error_text();
        return -1;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
            problem = errno == EWOULDBLOCK ? "another event of this node still holds " + dir
                                           : "cannot lock " + dir + ": " + error_text();
            close(fd);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fd;
}

// The three lines of the hold's note: the upload's place, the hidden name it
// waits under on the way in, the one it waits under on the way out.
struct FromNote {
    std::string origin, hidden_in, hidden_out;
};

bool read_note(const std::string& path, FromNote& note) {
    std::string text;
    if (posix::read_file_start(path, 3 * 8192, text) != 0) {
        return false;
    }
    std::string* lines[] = {&note.origin, &note.hidden_in, &note.hidden_out};
    size_t start = 0;
    for (std::string* line : lines) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return false;
        }
        *line = text.substr(start, end - start);
        start = end + 1;
    }
    return !note.origin.empty();
}

// Keeps one left file in the quarantine, with a line for the sysop.
bool recover_file(const std::string& path, const std::string& name, const char* what,
                  const std::string& origin, QuarantineEntry entry,
                  std::vector<std::string>& recovered, std::string& problem) {
    entry.name = name;
    // Of another upload than this event's: its caller is not known, its
    // place on the board is what the hold's note says.
    const protocol::QuarantineRecord mine = entry.about;
    entry.about = protocol::QuarantineRecord{};
    entry.about.board = mine.board;
    entry.about.node = mine.node;
    entry.about.from = origin.empty() ? std::string() : origin.substr(0, origin.rfind('/'));
    entry.about.why = std::string("left in the hold by an event that ended (") + what + ")";
    std::string where;
    const int kept = quarantine_file(path, entry, where, problem);
    if (kept < 0) {
        problem = "cannot keep what an ended event left: " + problem;
        return false;
    }
    std::string line = name + ": left in the hold by an event that ended, quarantined: " + where +
                       " (" + what + ")";
    if (!problem.empty()) {
        line += "; " + problem; // kept, but still in the hold too, or without its record
        problem.clear();
    }
    recovered.push_back(line);
    return true;
}

// Moves whatever an ended event left in the node's held directory to the
// quarantine. Every file goes there but one: an unfinished copy of a file
// that is kept whole elsewhere.
bool recover(const UploadHold& hold, const QuarantineEntry& entry,
             std::vector<std::string>& recovered, std::string& problem) {
    FromNote note;
    const std::string note_path = in_hold(hold, from_name);
    const bool noted = read_note(note_path, note);
    const std::string noted_name = noted ? name_of(note.origin) : std::string();
    // The upload itself, waiting in its directory to cross into the hold.
    if (noted && !note.hidden_in.empty() && exists(note.hidden_in) &&
        !recover_file(note.hidden_in, noted_name, "as uploaded", note.origin, entry, recovered,
                      problem)) {
        return false;
    }
    const std::string as_uploaded = in_hold(hold, as_uploaded_name);
    if (exists(as_uploaded) &&
        !recover_file(as_uploaded, noted_name.empty() ? std::string("upload") : noted_name,
                      "as uploaded", note.origin, entry, recovered, problem)) {
        return false;
    }
    std::vector<std::string> held_names;
    std::vector<std::string> other_names;
    const int walked =
        posix::walk_tree(hold.dir, posix::WalkOptions{}, [&](const posix::WalkEntry& e) {
            const std::string name = e.name;
            if (name == from_name || name == partial_name) {
                return posix::WalkStep::next;
            }
            (name[0] == '.' ? other_names : held_names).push_back(name);
            return posix::WalkStep::next;
        });
    if (walked != 0) {
        problem = "cannot read " + hold.dir + ": " + error_text();
        return false;
    }
    for (const std::string& name : held_names) {
        if (!recover_file(hold.dir + "/" + name, name, "the held upload", note.origin, entry,
                          recovered, problem)) {
            return false;
        }
    }
    for (const std::string& name : other_names) {
        if (!recover_file(hold.dir + "/" + name, name, "found in the hold", note.origin, entry,
                          recovered, problem)) {
            return false;
        }
    }
    // On its way back: a copy of the held upload, which is kept by now.
    if (noted && !note.hidden_out.empty() && exists(note.hidden_out)) {
        if (held_names.empty()) {
            if (!recover_file(note.hidden_out, noted_name, "on its way back", note.origin, entry,
                              recovered, problem)) {
                return false;
            }
        } else if (unlink(note.hidden_out.c_str()) != 0 && errno != ENOENT) {
            problem = "cannot remove " + note.hidden_out + ": " + error_text();
            return false;
        }
    }
    const std::string partial = in_hold(hold, partial_name);
    if ((unlink(partial.c_str()) != 0 && errno != ENOENT) ||
        (unlink(note_path.c_str()) != 0 && errno != ENOENT)) {
        problem = "cannot empty " + hold.dir + ": " + error_text();
        return false;
    }
    return true;
}

bool write_note(const UploadHold& hold, const FromNote& note, std::string& problem) {
    const std::string path = in_hold(hold, from_name);
    unlink(path.c_str());
    if (posix::write_new_file(path,
                              note.origin + "\n" + note.hidden_in + "\n" + note.hidden_out + "\n",
                              0600, posix::new_file_sync) != 0) {
        problem = "cannot write " + path + ": " + error_text();
        return false;
    }
    return true;
}

} // namespace

std::string held_path(const UploadHold& hold) {
    return hold.dir + "/" + hold.name;
}

int open_hold(const std::string& home, const std::string& node_text, unsigned wait_s,
              const QuarantineEntry& entry, std::vector<std::string>& recovered, UploadHold& hold,
              std::string& problem) {
    hold = UploadHold{};
    hold.node_text = node_text;
    const std::string held_root = home + "/" + protocol::held_folder;
    hold.dir = held_root + "/" + node_text;
    if (!make_directory(held_root, problem) || !make_directory(hold.dir, problem)) {
        return -1;
    }
    hold.lock_fd = lock_directory(hold.dir, wait_s, problem);
    if (hold.lock_fd < 0) {
        return -1;
    }
    if (!recover(hold, entry, recovered, problem)) {
        close_hold(hold);
        return -1;
    }
    return 0;
}

int hold_upload(UploadHold& hold, const std::string& origin, std::string& problem) {
    hold.origin = origin;
    hold.name = name_of(origin);
    hold.held = false;
    hold.copied = false;
    // A name with a leading dot is one the hold's own files could take.
    if (hold.name.empty() || hold.name[0] == '.') {
        problem = "a name the hold cannot take";
        return -1;
    }
    FromNote note{origin, hidden_name(origin, hidden_in_prefix, hold.node_text),
                  hidden_name(origin, hidden_out_prefix, hold.node_text)};
    if (!write_note(hold, note, problem)) {
        return -1;
    }
    const std::string held = held_path(hold);
    if (posix::move_new(origin, held) != 0) {
        if (errno != EXDEV) {
            problem = "cannot move " + origin + " into " + hold.dir + ": " + error_text();
            return -1;
        }
        // Another file system: out of the board's sight in its own
        // directory first, then copied whole into the hold.
        if (posix::move_new(origin, note.hidden_in) != 0) {
            problem = "cannot rename " + origin + " to " + note.hidden_in + ": " + error_text();
            return -1;
        }
        if (copy_no_replace(note.hidden_in, held, in_hold(hold, partial_name)) != 0) {
            problem = "cannot copy " + note.hidden_in + " into " + hold.dir + ": " + error_text();
            // Back under its name, or kept hidden for the next event.
            if (posix::move_new(note.hidden_in, origin) != 0) {
                hold.held = true; // out of sight all the same
                problem += "; it waits as " + note.hidden_in;
            }
            return -1;
        }
        unlink(note.hidden_in.c_str());
    }
    hold.held = true;
    if (copy_no_replace(held, in_hold(hold, as_uploaded_name), in_hold(hold, partial_name)) != 0) {
        problem = "cannot copy the upload as uploaded in " + hold.dir + ": " + error_text();
        return -1;
    }
    hold.copied = true;
    return 0;
}

int release_upload(UploadHold& hold, std::string& problem) {
    if (!hold.held) {
        return 0;
    }
    const std::string held = held_path(hold);
    // The upload passed: the copy of it as uploaded is not needed any more.
    if (hold.copied) {
        unlink(in_hold(hold, as_uploaded_name).c_str());
        hold.copied = false;
    }
    int moved = posix::move_new(held, hold.origin);
    if (moved != 0 && errno == EXDEV) {
        moved = copy_no_replace(held, hold.origin,
                                hidden_name(hold.origin, hidden_out_prefix, hold.node_text));
        if (moved == 0) {
            unlink(held.c_str());
        }
    }
    if (moved != 0) {
        if (errno == EEXIST) {
            return 1;
        }
        problem = "cannot put " + held + " back as " + hold.origin + ": " + error_text();
        return -1;
    }
    hold.held = false;
    unlink(in_hold(hold, from_name).c_str());
    return 0;
}

int quarantine_held(UploadHold& hold, const QuarantineEntry& entry, std::string& where,
                    std::string& problem) {
    const std::string held = held_path(hold);
    const std::string source = hold.copied ? in_hold(hold, as_uploaded_name) : held;
    const int kept = quarantine_file(source, entry, where, problem);
    if (kept < 0) {
        return -1;
    }
    // Kept: what is left to say is why its record is missing, if it is.
    if (kept > 0) {
        problem.clear();
    }
    // The held upload is the same bytes, or the same stamped by KRO-SCAN:
    // what was uploaded is kept whole in the quarantine.
    if (hold.copied && unlink(held.c_str()) != 0 && errno != ENOENT) {
        problem = "kept at " + where + " but cannot remove " + held + ": " + error_text();
    }
    hold.copied = false;
    hold.held = false;
    unlink(in_hold(hold, partial_name).c_str());
    unlink(in_hold(hold, from_name).c_str());
    return 0;
}

void close_hold(UploadHold& hold) {
    if (hold.lock_fd >= 0) {
        close(hold.lock_fd);
        hold.lock_fd = -1;
    }
}
