#pragma once
// The session file KRO-SCAN reads, for a board that writes none for its
// upload testers: CHAIN.TXT (node 1) or CHAIN.nnn in the scanner's home,
// in the form WWIV 5 writes it (37 lines ending in LF, line 20 in CR LF),
// from what the board told the event. Line 17 names drive G:, which the
// event maps to the board's text directory, so the comment, the ad list and
// the sysop log (line 19) are found there however long its path.

#include <string>

struct ChainValues {
    long user_number = 0;
    std::string alias;
    std::string real_name;
    long level = 0;
    bool ansi = false;
    bool remote = false; // a caller on the line, on COM port 1
    std::string bbs_name;
    std::string sysop_name;
    std::string log_name; // the sysop log in the text directory
};

// The file's bytes.
std::string chain_text(const ChainValues& values);

// Writes it to `path` through a name of its own and a rename. 0, or -1
// with `problem` set.
int write_chain_file(const std::string& path, const ChainValues& values, std::string& problem);
