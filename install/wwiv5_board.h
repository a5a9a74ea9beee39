#pragma once
// What kro-install --check reads of a WWIV 5 board: its wwiv.ini (and its
// owner, the user the BBS runs as), the directories of config.json as WWIV
// makes them absolute (the gfiles directory is what it writes on line 17
// of the chain file), and the file areas of dirs.json, where uploads land.

#include <string>
#include <vector>

#include <sys/stat.h>

struct Wwiv5Area {
    std::string name;
    std::string path;    // absolute, without a trailing "/"
    bool cd_rom = false; // WWIV runs no upload event there
};

struct Wwiv5Board {
    std::string root;           // links and ".." resolved
    std::string ini;            // wwiv.ini's text
    struct stat ini_info {};    // its owner is the BBS's user
    std::string gfiles;         // line 17 of the chain file
    std::string config_problem; // why config.json or dirs.json could not be read, if so
    std::vector<Wwiv5Area> areas;
};

// 0, or -1 with `problem` set when `root` holds no readable wwiv.ini. A
// config.json or dirs.json that cannot be read leaves `config_problem`
// set and WWIV's defaults (gfiles, data).
int read_wwiv5_board(const std::string& root, Wwiv5Board& board, std::string& problem);

// A directory of WWIV's configuration as WWIV makes it absolute: below the
// root unless it is absolute, without a trailing "/".
std::string wwiv5_absolute(const std::string& root, const std::string& dir);
