#pragma once
// Where a Synchronet board keeps what the event and kro-install look at,
// placed as the board places it when it loads ctrl/main.ini and
// ctrl/file.ini:
//
//   text directory    main.ini's text_dir, "../text/" unless set
//   data directory    main.ini's [dir] data, "../data/" unless set
//   exec directory    main.ini's [dir] exec, "../exec/" unless set
//   file directories  file.ini's [dir:LIB:SUFFIX] sections: the internal
//                     code is the library's code_prefix and the suffix in
//                     lower case; the path is the section's path (the code
//                     unless set) below the library's parent_path, else
//                     below the directory's data_dir (DATA/dirs unless
//                     set); and, for a library with local directory access
//                     (settings bit 0) and a parent_path, each directory
//                     below it that no section names already
//
// A relative path is taken below the place given (ctrl/ for the first
// ones), and "//", "/./" and "/../" are resolved by their text, as the
// board does; nothing here follows a link.

#include <string>
#include <vector>

namespace sbbs {

struct FileDirectory {
    std::string code; // the board's internal code ("bbs"), as its tools take it
    std::string name; // the library's name and the directory's ("Main BBS Related")
    std::string path; // absolute, without a trailing "/"
};

struct BoardPlaces {
    std::string ctrl;     // absolute, without a trailing "/"
    std::string text_dir; // likewise, each of them
    std::string data_dir;
    std::string exec_dir;
    std::vector<FileDirectory> directories; // in the board's order
};

// Reads the two files of `ctrl` (an absolute path). 0, or -1 with
// `problem` set when file.ini cannot be read; a main.ini that cannot be
// read leaves the board's defaults.
int read_board_places(const std::string& ctrl, BoardPlaces& places, std::string& problem);

// `path` made absolute below `base` (unless it is absolute already), its
// "//", "/./" and "/../" resolved by their text, without a trailing "/".
std::string board_path(const std::string& base, const std::string& path);

// The board's internal code for a directory name of a library with local
// directory access: `prefix` taken off its start, blanks, "*?." and the
// characters a file name may not hold left out, upper case, and only
// letters and digits when it is longer than a code may be (16).
std::string code_suffix_for(const std::string& name, const std::string& prefix);

// The file directory that is the directory `dir` (the same one, whatever
// path names it), or null.
const FileDirectory* directory_at(const BoardPlaces& places, const std::string& dir);

} // namespace sbbs
