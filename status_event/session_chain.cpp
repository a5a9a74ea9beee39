/*
 * Lays out the session values as a fixed sequence of text lines and writes them in one replacement
 * of the file. A line's position is its only label, so chain_text() fills the fields the board
 * gives no value for with constants instead of leaving them out.
 */
#include "status_event/session_chain.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "event/upload_judge.h"
#include "platform/posix/replace_file.h"

std::string chain_text(const ChainValues& v) {
    const std::string remote = v.remote ? "1" : "0";
    // Keep the order and the count of 37: an entry added or removed moves every later field to a
    // wrong line. The text values go in as they come, so a line break inside an alias or a board
    // name would do the same.
    const std::vector<std::string> lines = {std::to_string(v.user_number), // 1
                                            v.alias,
                                            v.real_name,
                                            "",  // call sign
                                            "0", // 5 age
                                            "X", // gender
                                            "      0.00",
                                            "Never.", // last on
                                            "80",     // 9 screen width
                                            "25",
                                            std::to_string(v.level),              // 11
                                            "0",                                  // co-sysop
                                            "0",                                  // sysop
                                            v.ansi ? "1" : "0",                   // 14
                                            remote,                               // 15
                                            "   3600.00",                         // seconds left
                                            std::string(1, gfiles_drive) + ":\\", // 17
                                            std::string(1, gfiles_drive) + ":\\",
                                            v.log_name, // 19
                                            "38400",    // 20 modem speed
                                            remote,     // 21 COM port
                                            v.bbs_name,
                                            v.sysop_name,
                                            "0", // 24 logon time
                                            "0",
                                            "0", // 26..29 KB and files up and down
                                            "0",
                                            "0",
                                            "0",
                                            "8N1", // 30
                                            "38400",
                                            "0", // 32
                                            "N",
                                            "N",
                                            "N",
                                            "0",
                                            "0"};
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + (i == 19 ? "\r\n" : "\n");
    }
    return text;
}

int write_chain_file(const std::string& path, const ChainValues& values, std::string& problem) {
    // Written afresh for every upload, read by the scanner run just after:
    // nothing relies on it surviving a crash, so it goes without an fsync.
    posix::Sibling how;
    how.sync = false;
    if (posix::replace_file(path, chain_text(values), how) != 0) {
        // errno still holds the reason from the failed replacement, so nothing that might change
        // it should be put in between.
        problem = "cannot write " + path + ": " + std::strerror(errno);
        return -1;
    }
    return 0;
}
