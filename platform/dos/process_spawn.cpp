/*
 * Finds a program the DOS way and runs it. find_program builds up to three candidate names, tries
 * them either at the one place a DOS path names or along the search directories, and yields a host
 * path. run_found passes that path and the descriptors to run_child and folds the outcome into one
 * return word. spawn joins the two and leaves the descriptors at their defaults.
 */
#include <cstring>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "platform/dos/errors.h"
#include "platform/dos/paths.h"
#include "platform/dos/process.h"
#include "platform/dos/process_internal.h"

namespace dos {

namespace {

enum class Candidate { missing, not_executable, program };

Candidate examine(const std::string& path) {
    struct stat info {};
    // stat follows symlinks, so a link to a regular file counts as a program, while a directory of
    // the right name counts as missing and the search goes on.
    if (path.size() >= host_path_max || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Candidate::missing;
    }
    return access(path.c_str(), X_OK) == 0 ? Candidate::program : Candidate::not_executable;
}

bool names_dos_path(const char* name) {
    return std::strpbrk(name, ":\\/") != nullptr;
}

// The names tried in one place: as written, then with ".COM", then with
// ".EXE". A name that already carries an extension is taken as written.
int candidate_names(const char* name, std::string out[3]) {
    // last marks the start of the file name, so a dot in a directory does not pass for an
    // extension: "C:\V1.2\TOOL" still gets all three names, "TOOL.EXE" just one.
    const char* last = name;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            last = p + 1;
        }
    }
    out[0] = name;
    if (std::strchr(last, '.') != nullptr) {
        return 1;
    }
    out[1] = std::string(name) + ".COM";
    out[2] = std::string(name) + ".EXE";
    return 3;
}

} // namespace

int find_program(const char* name, std::string& found) {
    found.clear();
    if (name == nullptr || *name == '\0') {
        error = err_not_found;
        return -1;
    }
    std::string names[3];
    int count = candidate_names(name, names);
    bool saw_not_executable = false;

    auto consider = [&](const std::string& path) {
        Candidate c = examine(path);
        if (c == Candidate::program) {
            found = path;
            return true;
        }
        // Remembered rather than reported at once, because a later candidate may still be
        // executable.
        saw_not_executable = saw_not_executable || c == Candidate::not_executable;
        return false;
    };

    if (names_dos_path(name)) {
        // A DOS path names one place: no search.
        for (int i = 0; i < count; ++i) {
            char host[host_path_max];
            if (host_path(names[i].c_str(), host, sizeof host, Resolve::existing) == 0 &&
                consider(host)) {
                return 0;
            }
        }
    } else {
        // The current directory first, then each PATH directory in order;
        // an empty PATH entry is the current directory too.
        std::string dirs = ".";
        // A PATH of "/bin::/usr/bin" makes dirs ".:/bin::/usr/bin", searched as ".", "/bin", "."
        // and "/usr/bin".
        const char* path_var = ::getenv("PATH");
        if (path_var != nullptr) {
            dirs += ':';
            dirs += path_var;
        }
        size_t start = 0;
        for (;;) {
            size_t end = dirs.find(':', start);
            size_t length = (end == std::string::npos ? dirs.size() : end) - start;
            std::string prefix(length == 0 ? std::string_view(".")
                                           : std::string_view(dirs).substr(start, length));
            prefix.push_back('/');
            // All names are tried in one directory before the next, so TOOL.EXE in the current
            // directory wins over TOOL in a PATH directory.
            for (int i = 0; i < count; ++i) {
                std::string candidate = prefix;
                candidate.append(names[i]);
                if (consider(candidate)) {
                    return 0;
                }
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    // Replaces whatever error host_path left for a single candidate: access is refused if some
    // file was found but could not be run, otherwise nothing was found.
    error = saw_not_executable ? err_access : err_not_found;
    return -1;
}

int return_word(const ChildResult& result) {
    // Signal 9 gives 0x0209, exit code 3 gives 3. Neither form is negative, so -1 stays free for a
    // failed start.
    if (result.signal != 0) {
        return 0x0200 | (result.signal & 0xFF);
    }
    return result.exit_code & 0xFF;
}

int run_found(const char* host_program, char* const argv[], int in_fd, int out_fd, int err_fd) {
    ChildSpec spec;
    spec.host_program = host_program;
    spec.argv = argv;
    spec.stdin_fd = in_fd;
    spec.stdout_fd = out_fd;
    spec.stderr_fd = err_fd;
    ChildResult result;
    if (run_child(spec, result) != 0) {
        return -1;
    }
    return return_word(result);
}

int spawn(const char* program, char* const argv[]) {
    std::string found;
    if (find_program(program, found) != 0) {
        return -1;
    }
    return run_found(found.c_str(), argv, -1, -1, -1);
}

} // namespace dos
