/*
 * Turns the command line into a checked StatusCall, in a long form for the judge and a short one
 * for the confirm. The upload's name is rebuilt from the remaining words and then compared with
 * the name in the node directory. The result tells how far it got: -1 while the upload is not
 * established, 1 when it is but something else is wrong, 0 when all is well.
 */
#include "status_event/status_call.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "platform/posix/read_file.h"

namespace {

// A whole decimal number of at most `digits` digits, or -1.
long decimal(const char* text, size_t digits) {
    // The digits-only test turns down signs and blanks that strtol would accept, and the length
    // limit keeps the value in range: nine digits fit even a 32-bit long.
    const size_t length = std::strlen(text);
    if (length == 0 || length > digits || std::strspn(text, "0123456789") != length) {
        return -1;
    }
    return std::strtol(text, nullptr, 10);
}

// The node's socket to the caller when the number names one, else -1.
int socket_or_none(const char* text) {
    // The number is just text from the command line, so fstat has to confirm that it is an open
    // descriptor and a socket.
    const long fd = decimal(text, 5);
    struct stat info {};
    if (fd < 0 || fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return -1;
    }
    return static_cast<int>(fd);
}

std::string without_trailing_slashes(std::string path) {
    // Stops at one character, so the root "/" stays itself.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The name the board wrote for this node before it started the line.
bool board_name(std::string& name, std::string& problem) {
    const char* node_dir = std::getenv("SBBSNODE");
    if (node_dir == nullptr || *node_dir == '\0') {
        problem = "the board passed no node directory (SBBSNODE)";
        return false;
    }
    const std::string path = std::string(node_dir) + "/sbbsfile.nam";
    if (posix::read_file_start(path, 4096, name) != 0) {
        problem = "cannot read " + path;
        return false;
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    return true;
}

} // namespace

int read_status_call(int argc, char** argv, StatusCall& call, std::string& problem) {
    call = StatusCall{};
    int at = 1;
    call.confirm = argc > 1 && std::strcmp(argv[1], "--confirm") == 0;
    at += call.confirm ? 1 : 0;
    const int fixed = call.confirm ? 2 : 4; // the words before the upload's
    // The long form needs six entries, the program's name included; the short form, with its
    // switch, needs five.
    if (argc < at + fixed + 1) {
        problem = "usage: kro-status-event NODE USER SOCKET TEXT-DIR UPLOAD\n"
                  "       kro-status-event --confirm NODE TEXT-DIR UPLOAD";
        return -1;
    }
    const long node = decimal(argv[at++], 4);
    if (node < 1) {
        problem = std::string("no node number: '") + argv[at - 1] + "'";
        return -1;
    }
    // At most four digits were accepted, so the node is 9999 at the highest and fits 16 bits.
    call.instance = static_cast<int16_t>(node);
    char node_text[24];
    // Three digits at least: node 7 gives "007", node 1234 stays "1234".
    std::snprintf(node_text, sizeof node_text, "%03d", static_cast<int>(node));
    call.node_text = node_text;
    std::string user_text;
    std::string socket_text;
    if (!call.confirm) {
        user_text = argv[at++];
        socket_text = argv[at++];
    }
    const std::string text_dir = argv[at++];

    std::vector<std::string> words(argv + at, argv + argc);
    for (const std::string& word : words) {
        // A name with blanks arrives as several words and is joined again with single blanks. If
        // the file name held a run of blanks that was split away, the comparison below fails.
        call.upload += (call.upload.empty() ? "" : " ") + word;
    }
    const size_t slash = call.upload.rfind('/');
    // The leading slash is tested before the position is used, so rfind has found one by then; a
    // path ending in a slash names no file.
    if (call.upload.empty() || call.upload[0] != '/' || slash + 1 >= call.upload.size()) {
        problem = "no upload named by '" + call.upload + "'";
        return -1;
    }
    call.file_name = call.upload.substr(slash + 1);
    std::string named;
    if (!board_name(named, problem)) {
        return -1;
    }
    if (named != call.file_name) {
        problem = "the line names '" + call.file_name + "', the board's node directory '" + named +
                  "' (a line cut at its length limit?)";
        return -1;
    }

    // The upload is known from here: whatever else is wrong, it is kept.
    call.text_dir = without_trailing_slashes(text_dir);
    if (call.text_dir.empty() || call.text_dir[0] != '/' || !is_directory(call.text_dir)) {
        problem = "the board's text directory '" + text_dir + "' is no directory";
        return 1;
    }
    if (!call.confirm) {
        call.user_number = decimal(user_text.c_str(), 9);
        if (call.user_number < 1) {
            problem = "no user number: '" + user_text + "'";
            return 1;
        }
        // A missing socket is no error: the descriptor is then -1 and the call still succeeds.
        call.caller_fd = socket_or_none(socket_text.c_str());
    }
    return 0;
}
