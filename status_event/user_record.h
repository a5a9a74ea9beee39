#pragma once
// A caller as Synchronet's user base has them: data/user/user.tab, one
// record per user in user-number order, each 1000 bytes (999 and a line
// feed), its fields apart by tabs: the user number first, then the alias,
// the real name, ... (the board's own order, which only grows at its end).
// The alias is read here and never taken from the board's line: an alias
// may hold ";", "|", "<", ">" and "$", and any of them there would make the
// board hand the line to a shell.

#include <string>

struct SbbsUser {
    long number = 0;
    std::string alias;
    std::string real_name;
    long level = 0;    // security level
    bool ansi = false; // the caller's terminal takes ANSI
};

// Reads user `number` from `data_dir`/user/user.tab. 0, or -1 with
// `problem` set (no such record, a record of another form).
int read_sbbs_user(const std::string& data_dir, long number, SbbsUser& user, std::string& problem);
