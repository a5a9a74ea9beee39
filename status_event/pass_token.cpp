/*
 * Ties a token to one exact file: identity() turns an upload's path and file status into a text,
 * the writer stores that text, and the taker builds it afresh and compares the two whole. Nothing
 * parses a token, so its format can change freely as long as both sides go through identity().
 */
#include "status_event/pass_token.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/read_file.h"
#include "platform/posix/replace_file.h"
#include "protocol/scanner_home.h"

namespace {

// The file's identity: the path, then what a replacement or a change of it
// would alter.
bool identity(const std::string& upload, std::string& text) {
    struct stat info {};
    // lstat does not follow a link, so an upload that is a symbolic link fails the regular-file
    // test and gets no identity.
    if (lstat(upload.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    char line[256];
    std::snprintf(
        line, sizeof line, "%llu %llu %lld %lld.%09ld %lld.%09ld",
        static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
        static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
        info.st_mtim.tv_nsec, static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec);
    text = upload + "\n" + line + "\n";
    return true;
}

} // namespace

std::string pass_token_path(const std::string& home, const std::string& node_text) {
    return home + "/" + protocol::held_folder + "/" + node_text + ".pass";
}

int write_pass_token(const std::string& token, const std::string& upload, std::string& problem) {
    std::string text;
    if (!identity(upload, text)) {
        problem = "cannot look at " + upload + ": " + std::strerror(errno);
        return -1;
    }
    posix::Sibling how;
    how.mode = 0600;
    if (posix::replace_file(token, text, how) != 0) {
        problem = "cannot write " + token + ": " + std::strerror(errno);
        return -1;
    }
    return 0;
}

bool take_pass_token(const std::string& token, const std::string& upload) {
    std::string written;
    const bool read = posix::read_file_start(token, 16 * 1024, written) == 0;
    // Removed before the comparison, so a token that does not match, or could not be read whole,
    // is used up as well.
    unlink(token.c_str());
    std::string now;
    // The change time is part of the text, so even a chmod or a rename after the token was written
    // makes the two differ.
    return read && identity(upload, now) && written == now;
}

void drop_pass_token(const std::string& token) {
    unlink(token.c_str());
}
