#pragma once
// Puts the node's chain file where KRO-SCAN reads it, in the scanner's home.
//
// The board's general-text directory (line 17) is a host path of any
// length, written without its trailing separator; the session's field holds
// 80 characters and is joined as a prefix. So line 17 of the copy names
// drive G:, which the event maps to that directory: the comment, the ad
// list and the sysop log are found there however long the board's path.

#include <string>

#include "event/upload_judge.h"

struct ChainFacts {
    long user = 0;          // line 1: the caller's user number
    std::string alias;      // line 2: the caller's alias
    std::string gfiles_dir; // line 17 when it names a host directory, else empty
    std::string log_name;   // line 19: the node's sysop log in that directory
    int com_port = 0;       // line 21
    bool remote = false;    // line 15
};

// Reads `from` (at most 64 KiB), writes the copy to `to` through a name of
// its own and a rename, so a reader never sees half a file. 0, or -1 with
// `problem` set.
int copy_chain_file(const std::string& from, const std::string& to, ChainFacts& facts,
                    std::string& problem);
