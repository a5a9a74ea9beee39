/*
 * Finds files holding an archive or container that the nested search would pass over. The DOS name
 * settles the kind; for the kinds that search opens, archiver_start tells whether the archiver
 * would take the file, and only if not does sniff_archives go through the contents. An empty name
 * counts as no archive kind, so such a file goes straight to the sniff.
 */
#include "tools/scan/archive_backstop.h"

#include <unistd.h>

#include "platform/dos/paths.h"
#include "platform/posix/read_file.h"
#include "protocol/upload_kind.h"

namespace tools {

namespace {

// The kinds the nested search opens, each with its own archiver.
bool opened_by_nested_search(UploadKind kind) {
    return kind == UploadKind::arj || kind == UploadKind::zip || kind == UploadKind::lzh ||
           kind == UploadKind::zoo;
}

} // namespace

std::string dos_name_for(const std::string& host_path) {
    const size_t cut = host_path.find_last_of('/');
    // "GAME.ZIP" gives ".", "/up/GAME.ZIP" gives "/up", and "/GAME.ZIP" keeps its slash, since the
    // directory would otherwise be empty.
    const std::string directory =
        cut == std::string::npos ? "." : host_path.substr(0, cut == 0 ? 1 : cut);
    const std::string name = cut == std::string::npos ? host_path : host_path.substr(cut + 1);
    char dos_name[16] = {};
    if (dos::dos_name_of(directory.c_str(), name.c_str(), dos_name, sizeof dos_name) != 0) {
        return "";
    }
    return dos_name;
}

int find_unopened_archive(const std::string& host_path, const std::string& dos_name,
                          Unopened& unopened) {
    // Cleared before anything can fail, so found is false after a failure too: check the return
    // value first.
    unopened = Unopened{};
    const int fd =
        posix::open_for_reading(host_path, posix::read_regular_only | posix::read_no_follow);
    if (fd < 0) {
        return -1;
    }
    // DOS names are upper case already, as the nested search classifies them.
    const UploadKind kind =
        dos_name.empty() ? UploadKind::other : protocol::kind_of_name(dos_name.c_str());
    int result = 0;
    bool opened = false;
    if (opened_by_nested_search(kind)) {
        uint64_t start = 0;
        result = archiver_start(fd, kind, opened, start);
    }
    if (result == 0 && !opened) {
        std::vector<ArchiveFind> finds;
        SniffRange first;
        first.limit = 1;
        first.foreign_containers = true;
        result = sniff_archives(fd, first, finds);
        if (result == 0 && !finds.empty()) {
            unopened.found = true;
            unopened.find = finds[0];
        }
    }
    close(fd);
    return result;
}

} // namespace tools
