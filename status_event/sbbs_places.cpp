/*
 * Builds the board's directory map from its two ini files. The main file gives the base
 * directories, which have defaults; the file areas come from libraries, then the directory
 * sections that name them, then subdirectories found on disk that no section claims. Paths read
 * from the files go through board_path(), which works on text alone, while directory_at() asks the
 * file system, so that two spellings of one directory still match.
 */
#include "status_event/sbbs_places.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <sys/stat.h>

#include "platform/posix/dir_walk.h"
#include "platform/posix/read_file.h"
#include "status_event/sbbs_ini.h"

namespace sbbs {

namespace {

// The most an ini file of the board is taken to be.
constexpr size_t ini_limit = 4 * 1024 * 1024;

// The board's longest internal code of a directory, without the prefix.
constexpr size_t code_limit = 16;

// What a file name may not hold on the board, and so no code either.
constexpr char illegal_in_names[] = "\\/|<>:\";,%?*";

// Local directory access: every directory below the parent path is one.
constexpr unsigned long lib_dirs = 1;

std::string lower(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values, which a plain char above 0x7F may be, hence
        // the cast through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

struct Library {
    std::string name;
    std::string code_prefix;
    std::string parent_path; // absolute, or empty
    unsigned long settings = 0;
};

// The directories below a library's parent path, in the order the board's
// glob gives them (by name; none whose name starts with ".").
std::vector<std::string> subdirectories(const std::string& parent) {
    std::vector<std::string> names;
    posix::WalkOptions options;
    options.follow_top = true;
    (void)posix::walk_tree(parent, options, [&](const posix::WalkEntry& entry) {
        struct stat info {};
        // The board's glob marks a link to a directory as one.
        if (entry.name[0] != '.' && stat(entry.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            names.push_back(entry.name);
        }
        return posix::WalkStep::next;
    });
    // The walk's order is not relied on; this sorts by byte value, so upper-case names come before
    // lower-case ones.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Splits the joined path at slashes and keeps a stack of parts. From "/sbbs/ctrl" and "../text/"
// the parts are sbbs and ctrl, ".." drops ctrl, and text follows, which gives "/sbbs/text".
std::string board_path(const std::string& base, const std::string& path) {
    const std::string joined = !path.empty() && path[0] == '/' ? path : base + "/" + path;
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes the size itself: a path ending in a slash gets one last pass with an
    // empty part, which is skipped.
    while (start <= joined.size()) {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos) {
            slash = joined.size();
        }
        const std::string part = joined.substr(start, slash - start);
        if (part == "..") {
            // A ".." at the root has nothing to drop and is ignored, so the result cannot climb
            // above "/".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        out += "/" + part;
    }
    return out.empty() ? "/" : out;
}

std::string code_suffix_for(const std::string& name, const std::string& prefix) {
    std::string from = name;
    // A name as long as the prefix is left whole; otherwise a directory named exactly like the
    // prefix would end up with an empty code. With prefix "BBS_", "bbs_doors" becomes "DOORS".
    if (!prefix.empty() && from.size() != prefix.size() &&
        strncasecmp(from.c_str(), prefix.c_str(), prefix.size()) == 0) {
        from = from.substr(prefix.size());
    }
    std::string code;
    for (const char c : from) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The test against blank comes first and also keeps out the zero byte, for which strchr
        // would find the string's terminator.
        if (u > ' ' && u < 0x80 && c != '.' && std::strchr(illegal_in_names, c) == nullptr) {
            code += static_cast<char>(std::toupper(u));
        }
    }
    // Punctuation is dropped from codes over the limit, and the cut comes after that:
    // "my-very_long-directory" has 22 characters, 19 once its marks are gone, and ends as
    // "MYVERYLONGDIRECT". A code of 16 or fewer keeps its marks.
    if (code.size() > code_limit) {
        std::string plain;
        for (const char c : code) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                plain += c;
            }
        }
        code = plain;
    }
    return code.substr(0, std::min(code.size(), code_limit));
}

int read_board_places(const std::string& ctrl, BoardPlaces& places, std::string& problem) {
    places = BoardPlaces{};
    places.ctrl = board_path("/", ctrl);
    std::string main_ini;
    (void)posix::read_file_start(places.ctrl + "/main.ini", ini_limit, main_ini);
    // If main.ini could not be read the text is empty, and these three lookups fall back to their
    // defaults.
    places.text_dir = board_path(places.ctrl, ini_value(main_ini, "", "text_dir", "../text/"));
    places.data_dir = board_path(places.ctrl, ini_value(main_ini, "dir", "data", "../data/"));
    places.exec_dir = board_path(places.ctrl, ini_value(main_ini, "dir", "exec", "../exec/"));

    std::string file_ini;
    const std::string file_ini_path = places.ctrl + "/file.ini";
    if (posix::read_file_start(file_ini_path, ini_limit, file_ini) != 0) {
        problem = "cannot read " + file_ini_path + ": " + std::strerror(errno);
        return -1;
    }
    const std::vector<IniSection> sections = ini_sections(file_ini);
    std::vector<Library> libraries;
    for (const IniSection& section : sections) {
        if (!starts_with_nocase(section.name, "lib:")) {
            continue;
        }
        Library library;
        library.name = section.name.substr(4);
        library.code_prefix = section.value("code_prefix", "");
        const std::string parent = section.value("parent_path", "");
        // An empty parent must stay empty, because board_path() would turn it into the ctrl
        // directory and the tests for "no parent" further down would fail.
        library.parent_path = parent.empty() ? parent : board_path(places.ctrl, parent);
        // Base 0 accepts decimal, "0x" hexadecimal and leading-zero octal; text that is no number
        // gives 0, so no setting is on.
        library.settings = std::strtoul(section.value("settings", "0").c_str(), nullptr, 0);
        libraries.push_back(library);
    }
    // Gives the first library of that name, ignoring case. The pointer leads into the vector, so
    // libraries must not grow from here on.
    auto library_named = [&](const std::string& name) -> const Library* {
        for (const Library& library : libraries) {
            if (strcasecmp(library.name.c_str(), name.c_str()) == 0) {
                return &library;
            }
        }
        return nullptr;
    };

    struct Configured {
        const Library* library;
        std::string suffix;
        std::string raw_path; // as the section gives it
        FileDirectory directory;
    };
    std::vector<Configured> configured;
    // A second pass over the sections, so that a directory may stand before its library in the
    // file.
    for (const IniSection& section : sections) {
        if (!starts_with_nocase(section.name, "dir:")) {
            continue;
        }
        // "dir:LIB:SUFFIX", the last colon before the suffix.
        const std::string rest = section.name.substr(4);
        const size_t colon = rest.rfind(':');
        const Library* library =
            colon == std::string::npos ? nullptr : library_named(rest.substr(0, colon));
        if (library == nullptr) {
            continue; // the board passes over it too
        }
        Configured entry{library, rest.substr(colon + 1), section.value("path", ""), {}};
        FileDirectory& dir = entry.directory;
        dir.code = lower(library->code_prefix + entry.suffix);
        dir.name = library->name + " " + section.value("description", entry.suffix);
        std::string data_dir = section.value("data_dir", "");
        data_dir = data_dir.empty() ? places.data_dir + "/dirs" : board_path(places.ctrl, data_dir);
        // Without a path the full lower-case code names the directory: prefix "MAIN_", suffix
        // "GAMES" and parent "/files" give "/files/main_games". An absolute path overrides the
        // parent.
        const std::string path = entry.raw_path.empty() ? dir.code : entry.raw_path;
        dir.path = board_path(library->parent_path.empty() ? data_dir : library->parent_path, path);
        configured.push_back(entry);
    }
    // Configured directories go in first, in file order; the ones found on disk follow, library by
    // library.
    for (const Configured& entry : configured) {
        places.directories.push_back(entry.directory);
    }

    for (const Library& library : libraries) {
        if ((library.settings & lib_dirs) == 0 || library.parent_path.empty()) {
            continue;
        }
        for (const std::string& name : subdirectories(library.parent_path)) {
            const std::string path = library.parent_path + "/" + name;
            const std::string suffix = code_suffix_for(name, library.code_prefix);
            // A subdirectory counts as named when a section of this same library gives its full
            // path or bare name, compared as written, or has the suffix the name would produce.
            // Without this check it would be listed twice.
            const bool named =
                std::any_of(configured.begin(), configured.end(), [&](const Configured& entry) {
                    return entry.library == &library &&
                           (entry.raw_path == path || entry.raw_path == name ||
                            strcasecmp(entry.suffix.c_str(), suffix.c_str()) == 0);
                });
            if (!named) {
                places.directories.push_back(
                    {lower(library.code_prefix + suffix), library.name + " " + name, path});
            }
        }
    }
    return 0;
}

const FileDirectory* directory_at(const BoardPlaces& places, const std::string& dir) {
    struct stat wanted {};
    if (stat(dir.c_str(), &wanted) != 0) {
        return nullptr;
    }
    for (const FileDirectory& directory : places.directories) {
        struct stat info {};
        // Device and inode together identify a directory, and stat follows links. Entries missing
        // on disk are passed over, the first match wins, and the returned pointer is good only
        // while the list in places stays unchanged.
        if (stat(directory.path.c_str(), &info) == 0 && info.st_dev == wanted.st_dev &&
            info.st_ino == wanted.st_ino) {
            return &directory;
        }
    }
    return nullptr;
}

} // namespace sbbs
