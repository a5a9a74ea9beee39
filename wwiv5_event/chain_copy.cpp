#include "wwiv5_event/chain_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/replace_file.h"

namespace {

constexpr size_t chain_limit = 64 * 1024;

struct Line {
    std::string text;
    std::string end; // "\n", "\r\n", "\r" or empty for the last
};

std::vector<Line> cut_lines(const std::string& bytes) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t stop = bytes.find_first_of("\r\n", start);
        if (stop == std::string::npos) {
            lines.push_back({bytes.substr(start), ""});
            break;
        }
        size_t after = stop + 1;
        // A CR directly followed by LF is one ending, otherwise a phantom empty line would shift
        // every later line number: "a\r\nb" gives "a" and "b".
        if (bytes[stop] == '\r' && after < bytes.size() && bytes[after] == '\n') {
            ++after;
        }
        lines.push_back({bytes.substr(start, stop - start), bytes.substr(stop, after - stop)});
        start = after;
    }
    return lines;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int copy_chain_file(const std::string& from, const std::string& to, ChainFacts& facts,
                    std::string& problem) {
    facts = ChainFacts{};
    std::string bytes;
    if (posix::read_file_start(from, chain_limit, bytes, posix::read_any_file) != 0) {
        problem = "cannot read the chain file " + from + ": " + std::strerror(errno);
        return -1;
    }
    std::vector<Line> lines = cut_lines(bytes);
    // Numbers count from 1. A line past the end reads as empty, so a short file yields 0 for the
    // numeric facts and false for remote.
    auto line = [&](size_t number) -> std::string {
        return number <= lines.size() ? lines[number - 1].text : std::string();
    };
    facts.user = std::strtol(line(1).c_str(), nullptr, 10);
    facts.alias = line(2);
    facts.remote = std::atoi(line(15).c_str()) == 1;
    facts.log_name = line(19);
    facts.com_port = std::atoi(line(21).c_str());
    const std::string gfiles = line(17);
    if (!gfiles.empty() && gfiles[0] == '/' && is_directory(gfiles)) {
        facts.gfiles_dir = gfiles;
        lines[16].text = std::string(1, gfiles_drive) + ":\\";
    }
    std::string copy;
    for (const Line& l : lines) {
        copy += l.text + l.end;
    }
    // A temporary of this process alone; the copy is made afresh for every
    // upload, so it goes without an fsync.
    posix::Sibling how;
    how.fixed_path = to + ".new-" + std::to_string(getpid());
    how.sync = false;
    if (posix::replace_file(to, copy, how) != 0) {
        problem = "cannot write " + to + ": " + std::strerror(errno);
        return -1;
    }
    return 0;
}
