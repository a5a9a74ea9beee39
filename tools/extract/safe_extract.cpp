#include "tools/extract/safe_extract.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_names.h"
#include "platform/dos/paths.h"
#include "platform/posix/copy_file.h"
#include "platform/posix/dir_walk.h"
#include "platform/posix/read_file.h"
#include "platform/posix/remove_tree.h"
#include "platform/posix/write_new.h"
#include "protocol/upload_kind.h"
#include "tools/extract/archive_sniff.h"

namespace tools {

namespace {

// The name without the "~" and "~N" that unzip -B adds to the copies it
// keeps of members that share one name.
std::string without_backup_suffix(const std::string& name) {
    size_t tilde = name.rfind('~');
    if (tilde == std::string::npos || tilde == 0) {
        return name;
    }
    for (size_t i = tilde + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return name;
        }
    }
    return name.substr(0, tilde);
}

std::string variant(const std::string& name, unsigned number) {
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    std::string suffix = "~" + std::to_string(number);
    // Keep DOS-sized stems where the name was an 8.3 one.
    if (stem.size() + suffix.size() > 8 && stem.size() <= 8) {
        stem = stem.substr(0, 8 - suffix.size());
    }
    return stem + suffix + extension;
}

// The kind the nested search will take a file of host name `host_name` to
// be: its DOS name's, that is the upper-cased name when that is an 8.3
// name, else its alias's, which keeps the name's last extension.
UploadKind kind_seen_by_dos(const std::string& host_name) {
    const std::string upper = dos::upper_ascii(host_name);
    const std::string dos_name =
        dos::is_valid_83(upper.c_str()) ? upper : dos::alias_stem(host_name);
    return protocol::kind_of_name(dos_name.c_str());
}

// `plain`, or, for a file that holds an ARJ, ZIP, LZH or ZOO archive where
// that kind's archiver starts reading one while its name says another kind
// (GAME.DAT holding a ZOO, INSTALL.EXE an LZH self-extractor), `plain` with
// that kind's extension added, so that the nested search opens it with the
// archiver that extracts it, whose adapter accounts for the rest of its
// bytes. What no archiver of the nested search opens keeps its name: SCAN
// judges it.
std::string named_for_its_content(int fd, const std::string& plain) {
    const UploadKind named = kind_seen_by_dos(plain);
    UploadKind kind = UploadKind::none;
    const int read = archive_kind_to_open(fd, named, kind);
    if (read != 0 || kind == UploadKind::none || kind == named) {
        return plain;
    }
    return plain + "." + kind_label(kind);
}

} // namespace

posix::WalkOptions tool_output_walk() {
    posix::WalkOptions options;
    options.max_depth = posix::path_depth_limit;
    options.follow_top = true;
    return options;
}

int make_staging(const std::string& target, std::string& staging) {
    if (posix::create_unique_directory(target + "/.kro-stage-", staging) != 0) {
        perror("staging directory");
        return -1;
    }
    return 0;
}

int settle_staging(const std::string& staging, const std::string& target) {
    int moved = 0;
    int result = 0;
    const int walked = posix::walk_tree(
        staging, tool_output_walk(),
        [&](const posix::WalkEntry& entry) {
            if (S_ISDIR(entry.info.st_mode)) {
                return posix::WalkStep::descend;
            }
            if (S_ISREG(entry.info.st_mode)) {
                if (move_unique(entry.path, target, without_backup_suffix(entry.name)) == 0) {
                    ++moved;
                } else {
                    result = -1;
                }
            }
            // Anything else (symlink, device, fifo, socket) goes with the tree.
            return posix::WalkStep::next;
        },
        [&](const posix::WalkEntry&, int error) {
            if (error != 0) {
                result = -1;
            }
        });
    if (walked != 0) {
        result = -1;
    }
    posix::remove_tree(staging);
    return result == 0 ? moved : -1;
}

std::string plain_name(const std::string& member_name) {
    std::string base = member_name;
    size_t cut = base.find_last_of("/\\");
    if (cut != std::string::npos) {
        base = base.substr(cut + 1);
    }
    // A drive prefix such as "C:NAME".
    cut = base.rfind(':');
    if (cut != std::string::npos) {
        base = base.substr(cut + 1);
    }
    std::string out;
    for (char c : base) {
        unsigned char byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7f ? '_' : c;
    }
    size_t dots = 0;
    while (dots < out.size() && out[dots] == '.') {
        ++dots;
    }
    out.erase(0, dots);
    // A name that is only a DOS extension (".ZOO") keeps it as one, so that
    // the kind of the file is still seen.
    if (dots > 0 && !out.empty() && out.size() <= 3 && out.find('.') == std::string::npos) {
        out = "MEMBER." + out;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) {
        out.pop_back();
    }
    if (out.empty()) {
        out = "MEMBER";
    }
    if (out.size() > 200) {
        out = out.substr(out.size() - 200);
    }
    return out;
}

int create_unique(const std::string& target, const std::string& name, std::string& chosen) {
    std::string plain = plain_name(name);
    for (unsigned number = 0; number < 100000; ++number) {
        std::string candidate = number == 0 ? plain : variant(plain, number);
        std::string path = target + "/" + candidate;
        int fd = posix::create_new(path, 0644);
        if (fd >= 0) {
            chosen = path;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

int move_unique(const std::string& from, const std::string& target, const std::string& name) {
    std::string plain = plain_name(name);
    // Looked into, and given the mode of every file in the target, while
    // it still lies where only the extractor put it.
    bool mode_set = false;
    const int fd = posix::open_for_reading(from, posix::read_regular_only | posix::read_no_follow);
    if (fd >= 0) {
        plain = named_for_its_content(fd, plain);
        struct stat info {};
        mode_set =
            fstat(fd, &info) == 0 && ((info.st_mode & 07777) == 0644 || fchmod(fd, 0644) == 0);
        close(fd);
    }
    for (unsigned number = 0; number < 100000; ++number) {
        std::string candidate = number == 0 ? plain : variant(plain, number);
        std::string path = target + "/" + candidate;
        // A taken name fails with EEXIST: nothing is replaced.
        if (posix::move_new(from, path) == 0) {
            if (!mode_set) {
                chmod(path.c_str(), 0644);
            }
            return 0;
        }
        if (errno != EEXIST) {
            perror(path.c_str());
            return -1;
        }
    }
    return -1;
}

bool lies_in(const std::string& archive, const std::string& target) {
    size_t cut = archive.rfind('/');
    std::string directory = cut == std::string::npos ? "." : archive.substr(0, cut + 1);
    struct stat here {};
    struct stat there {};
    return stat(directory.c_str(), &here) == 0 && stat(target.c_str(), &there) == 0 &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

int finish_extraction(int code, const std::string& archive, const std::string& target) {
    // An archive that lies in the target is there for the scanner already;
    // a copy beside it would only be met, extracted and copied again.
    if (code != 0 && !lies_in(archive, target) && keep_archive_copy(archive, target) != 0) {
        fprintf(stderr, "cannot copy the archive into %s\n", target.c_str());
    }
    return code;
}

int keep_archive_copy(const std::string& archive, const std::string& target) {
    const int in = posix::open_for_reading(archive, posix::read_regular_only);
    if (in < 0) {
        return -1;
    }
    std::string chosen;
    int fd = create_unique(target, archive, chosen);
    if (fd < 0) {
        close(in);
        return -1;
    }
    // A copy cut short (the disk is full) is no copy of the archive.
    const bool written = posix::copy_stream(in, fd) == 0;
    close(in);
    if (close(fd) != 0 || !written) {
        unlink(chosen.c_str());
        return -1;
    }
    return 0;
}

void regular_files_below(const std::string& directory, std::vector<std::string>& files) {
    (void)posix::walk_tree(directory, tool_output_walk(), [&](const posix::WalkEntry& entry) {
        if (S_ISDIR(entry.info.st_mode)) {
            return posix::WalkStep::descend;
        }
        if (S_ISREG(entry.info.st_mode)) {
            files.push_back(entry.path);
        }
        return posix::WalkStep::next;
    });
}

} // namespace tools
