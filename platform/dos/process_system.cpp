// The layer's own command interpreter. It knows only what the tool lines
// need: words separated by spaces and the DOS redirections of standard
// input and output. Nothing is ever handed to a shell, so no character of
// a line can start another program.

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/dos/child_process_internal.h"
#include "platform/dos/errors.h"
#include "platform/dos/paths.h"
#include "platform/dos/process.h"
#include "platform/dos/process_internal.h"

namespace dos {

namespace {

enum class Redirect { none, input, output, append };

struct ParsedLine {
    std::vector<std::string> words;
    std::string input;  // DOS path after "<", empty when none
    std::string output; // DOS path after ">" or ">>", empty when none
    bool append = false;
    bool dangling = false; // a "<" or ">" with no file after it
};

// As DOS reads a line: runs of spaces separate words, and a "<" or ">"
// starts a redirection wherever it stands, even inside a word; its file
// name is the next word, written on or after it.
ParsedLine parse(const char* line) {
    ParsedLine parsed;
    Redirect pending = Redirect::none;
    std::string word;
    auto flush = [&] {
        if (word.empty()) {
            return;
        }
        switch (pending) {
        case Redirect::none:
            parsed.words.push_back(word);
            break;
        case Redirect::input:
            parsed.input = word;
            break;
        case Redirect::output:
        case Redirect::append:
            parsed.output = word;
            parsed.append = pending == Redirect::append;
            break;
        }
        pending = Redirect::none;
        word.clear();
    };
    for (const char* p = line; *p != '\0'; ++p) {
        if (*p == ' ') {
            flush();
        } else if (*p == '<' || *p == '>') {
            flush();
            if (pending != Redirect::none) {
                parsed.dangling = true;
            }
            if (*p == '<') {
                pending = Redirect::input;
            } else if (p[1] == '>') {
                pending = Redirect::append;
                ++p;
            } else {
                pending = Redirect::output;
            }
        } else {
            word += *p;
        }
    }
    flush();
    parsed.dangling = parsed.dangling || pending != Redirect::none;
    return parsed;
}

int open_redirect(const std::string& dos_path, bool output, bool append) {
    char host[host_path_max];
    if (host_path(dos_path.c_str(), host, sizeof host,
                  output ? Resolve::create : Resolve::existing) != 0) {
        return -1;
    }
    int flags = O_CLOEXEC;
    if (output) {
        flags |= O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    } else {
        flags |= O_RDONLY;
    }
    int fd = open(host, flags, 0666); // the umask decides, as for any new file
    if (fd < 0) {
        error = from_host_errno(errno);
    }
    return fd;
}

} // namespace

int system(const char* line) {
    if (line == nullptr) {
        error = err_invalid;
        return -1;
    }
    ParsedLine parsed = parse(line);
    if (parsed.dangling) {
        error = err_not_found; // a redirection without a file names nothing
        return -1;
    }
    if (parsed.words.empty()) {
        error = err_not_found;
        return -1;
    }
    // The program first: a line whose program is missing must not create
    // or truncate its output file.
    std::string found;
    if (find_program(parsed.words[0].c_str(), found) != 0) {
        return -1;
    }

    int in_fd = -1;
    int out_fd = -1;
    int err_fd = -1;
    int err_opened = -1;
    auto close_all = [&] {
        for (int fd : {in_fd, out_fd, err_opened}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    };
    if (!parsed.input.empty() && (in_fd = open_redirect(parsed.input, false, false)) < 0) {
        close_all();
        return -1;
    }
    if (!parsed.output.empty()) {
        if ((out_fd = open_redirect(parsed.output, true, parsed.append)) < 0) {
            close_all();
            return -1;
        }
        // ">" takes standard output only; errors still reach the console.
        err_fd = default_output_fd(err_opened);
        if (err_fd < 0) {
            error = from_host_errno(errno);
            close_all();
            return -1;
        }
    }

    std::vector<char*> argv;
    argv.reserve(parsed.words.size() + 1);
    for (std::string& w : parsed.words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    int result = run_found(found.c_str(), argv.data(), in_fd, out_fd, err_fd);
    close_all();
    return result;
}

} // namespace dos
