/*
 * Gives a tool a path of printable ASCII bytes for an archive whose real path may hold others. A
 * path that is plain already is used as it stands. Otherwise open() tries a hard link in a private
 * directory beside the archive, then a copy in the temporary directory. That directory belongs to
 * the ToolPath object, so a path made this way is good only while the object lives.
 */
#include "tools/extract/tool_path.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/copy_file.h"
#include "platform/posix/read_file.h"
#include "platform/posix/remove_tree.h"
#include "platform/posix/write_new.h"
#include "tools/extract/safe_extract.h"

namespace tools {

namespace {

// The file's extension if it is plain, so that a tool that looks at it
// still sees the kind.
std::string plain_extension(const std::string& host_path) {
    size_t slash = host_path.rfind('/');
    size_t dot = host_path.rfind('.');
    // The last dot may belong to a directory: in /a.b/NAME it comes before the last slash, and the
    // file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = host_path.substr(dot);
    // The limit of 8 counts the dot.
    return plain_path(extension) && extension.size() <= 8 ? extension : "";
}

int make_directory(const std::string& parent, std::string& made) {
    return posix::create_unique_directory(parent + "/.kro-name-", made);
}

} // namespace

bool plain_path(const std::string& host_path) {
    for (char c : host_path) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            return false;
        }
    }
    return true;
}

ToolPath::~ToolPath() {
    if (!made_directory_.empty()) {
        posix::remove_tree(made_directory_);
    }
}

int ToolPath::open(const std::string& host_path) {
    if (plain_path(host_path)) {
        path_ = host_path;
        return 0;
    }
    const std::string name = "ARCHIVE" + plain_extension(host_path);
    size_t slash = host_path.rfind('/');
    std::string parent = slash == std::string::npos ? "." : host_path.substr(0, slash);
    if (slash == 0) {
        parent = "/";
    }
    if (plain_path(parent) && make_directory(parent, made_directory_) == 0) {
        // The link shares the archive's data, so a tool that wrote to it would change the
        // original.
        if (link(host_path.c_str(), (made_directory_ + "/" + name).c_str()) == 0) {
            path_ = made_directory_ + "/" + name;
            return 0;
        }
        posix::remove_tree(made_directory_);
        // Cleared so that the destructor does not remove the same path again if the fallback fails
        // too.
        made_directory_.clear();
    }
    const char* temporary = getenv("TMPDIR");
    std::string directory = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    if (make_directory(directory, made_directory_) != 0) {
        perror("temporary directory");
        return -1;
    }
    const std::string copy = made_directory_ + "/" + name;
    if (posix::copy_file_new(host_path, posix::read_regular_only, copy, 0600, 0) != 0) {
        // made_directory_ stays set, so the destructor removes the directory and whatever the copy
        // left in it.
        return -1;
    }
    path_ = copy;
    return 0;
}

} // namespace tools
