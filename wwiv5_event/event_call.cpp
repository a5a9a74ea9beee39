/*
 * Turns the event's arguments into an EventCall and joins the upload's path from it. A call
 * without a usable directory and file name fails before the optional values are read. Those never
 * fail the call: a missing or unusable socket becomes -1, and a missing node falls back to the
 * environment.
 */
#include "wwiv5_event/event_call.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

#include "driver/instance.h"
#include "protocol/environment.h"

namespace {

// The caller's socket only: a number that names anything else (the
// board's own output, a file) is no caller's line.
int inherited_socket(const char* text) {
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    // Text left after the digits refuses the whole value, so "12x" is not taken as 12.
    if (*end != '\0' || fd < 0 || fd > 65535) {
        return -1;
    }
    struct stat info {};
    // fstat fails on a number that is not open here, so a stale descriptor also gives -1.
    if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return -1;
    }
    return static_cast<int>(fd);
}

bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

int read_event_call(int argc, char** argv, EventCall& call, std::string& problem) {
    call = EventCall{};
    if (argc < 4) {
        problem = "usage: kro-wwiv5-event CHAIN-FILE UPLOAD-DIR FILE-NAME [PORT SOCKET NODE]";
        return -1;
    }
    call.chain_file = argv[1];
    call.upload_dir = argv[2];
    call.file_name = argv[3];
    if (call.upload_dir.empty() || !plain_name(call.file_name)) {
        problem = "no upload named by directory '" + call.upload_dir + "' and name '" +
                  call.file_name + "'";
        return -1;
    }
    call.com_port = argc > 4 ? std::atoi(argv[4]) : 0;
    call.socket_fd = argc > 5 ? inherited_socket(argv[5]) : -1;
    call.instance =
        instance_from_text(argc > 6 ? argv[6] : std::getenv(protocol::instance_variable));
    char node[16];
    // Node 12 gives "012"; 0 and 1 both give "001".
    std::snprintf(node, sizeof node, "%03d", call.instance > 1 ? call.instance : 1);
    call.node_text = node;
    return 0;
}

std::string upload_path(const EventCall& call) {
    std::string path = call.upload_dir;
    // back() needs a non-empty directory, which read_event_call has made sure of.
    if (path.back() != '/') {
        path += '/';
    }
    return path + call.file_name;
}
