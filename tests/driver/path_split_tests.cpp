/*
 * Checks how a DOS path is cut into parts, and which directory and name an upload entry keeps of
 * them. For a path in the first table split_path fills a PathParts, and entry_directory and
 * entry_name build their strings from that same struct, so one case covers both stages. A second,
 * smaller table asks has_base_name whether a name has anything before its last dot.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/path_split.h"

namespace {

struct SplitCase {
    const char* label;
    std::string path;
    std::string drive;
    // A closing separator stays in this part but is dropped from entry_dir, except for a root
    // without a drive: "C:\UP\" is kept as "C:\UP" and "C:\" as "C:", but "\" stays "\".
    std::string directory;
    std::string base;
    std::string ext;
    bool fits;
    std::string entry_dir; // as the upload keeps it
    std::string entry_name;
};

// The suite gives no name generator, so its tests are numbered and this label is what tells which
// case failed.
std::ostream& operator<<(std::ostream& out, const SplitCase& c) {
    return out << c.label;
}

class PathSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathSplit, CutsLikeTheRunTime) {
    const SplitCase& c = GetParam();
    PathParts parts;
    split_path(c.path.c_str(), parts);
    EXPECT_EQ(std::string(parts.drive), c.drive);
    EXPECT_EQ(std::string(parts.directory), c.directory);
    EXPECT_EQ(std::string(parts.base), c.base);
    EXPECT_EQ(std::string(parts.ext), c.ext);
    EXPECT_EQ(parts.directory_fits, c.fits);
    // The longest directory expected is a drive of 2 characters and 65 more, 68 bytes with the
    // terminator. A name needs at most 8 + 4 + 1 = 13.
    char dir[81];
    char name[14];
    entry_directory(parts, dir, sizeof dir);
    entry_name(parts, name, sizeof name);
    EXPECT_EQ(std::string(dir), c.entry_dir);
    EXPECT_EQ(std::string(name), c.entry_name);
}

// These two sit on either side of the limit: 1 + 63 + 1 = 65 characters still fit, while of 66 the
// first 65 are kept and directory_fits turns false.
const std::string dir65 = "\\" + std::string(63, 'D') + "\\";
const std::string dir66 = "\\" + std::string(64, 'D') + "\\";
// The last separator is at index 94 of 100 characters. The expected directory ends at the earlier
// one, at index 63, although the base is still the X from the end, so directory_fits must be false
// to tell that a level is missing.
const std::string deep = "C:\\" + std::string(60, 'D') + "\\" + std::string(30, 'E') + "\\X.ZIP";

INSTANTIATE_TEST_SUITE_P(
    Cases, PathSplit,
    ::testing::Values(
        SplitCase{"bare_name", "UPLOAD.ZIP", "", "", "UPLOAD", ".ZIP", true, "", "UPLOAD.ZIP"},
        SplitCase{"drive_root", "C:\\UPLOAD.ZIP", "C:", "\\", "UPLOAD", ".ZIP", true,
                  "C:", "UPLOAD.ZIP"},
        SplitCase{"root_only", "\\UPLOAD.ZIP", "", "\\", "UPLOAD", ".ZIP", true, "\\",
                  "UPLOAD.ZIP"},
        SplitCase{"directory", "C:\\UP\\GAME.ZIP", "C:", "\\UP\\", "GAME", ".ZIP", true, "C:\\UP",
                  "GAME.ZIP"},
        SplitCase{"host_root", "/UPLOAD.ZIP", "", "/", "UPLOAD", ".ZIP", true, "/", "UPLOAD.ZIP"},
        SplitCase{"forward_slashes", "/srv/up/game.zip", "", "/srv/up/", "game", ".zip", true,
                  "/srv/up", "game.zip"},
        SplitCase{"mixed_separators", "C:/UP\\A.ARJ", "C:", "/UP\\", "A", ".ARJ", true, "C:/UP",
                  "A.ARJ"},
        SplitCase{"leading_blanks", "   B.ARJ", "", "", "B", ".ARJ", true, "", "B.ARJ"},
        SplitCase{"long_parts_cut", "C:\\UP\\LONGFILENAME.ZIPX", "C:", "\\UP\\", "LONGFILE", ".ZIP",
                  true, "C:\\UP", "LONGFILE.ZIP"},
        SplitCase{"ends_in_separator", "C:\\UP\\", "C:", "\\UP\\", "", "", true, "C:\\UP", ""},
        SplitCase{"empty", "", "", "", "", "", true, "", ""},
        SplitCase{"no_extension", "C:\\UP\\README", "C:", "\\UP\\", "README", "", true, "C:\\UP",
                  "README"},
        SplitCase{"two_dots", "A.B.ZIP", "", "", "A.B", ".ZIP", true, "", "A.B.ZIP"},
        SplitCase{"dot_in_directory", "UP.DIR\\FILE", "", "UP.DIR\\", "FILE", "", true, "UP.DIR",
                  "FILE"},
        SplitCase{"dot_dot_is_directory", "C:\\UP\\..", "C:", "\\UP\\..", "", "", true,
                  "C:\\UP\\..", ""},
        SplitCase{"drive_relative", "C:UP.ZIP", "C:", "", "UP", ".ZIP", true, "C:", "UP.ZIP"},
        SplitCase{"colon_elsewhere", "AB:C.ZIP", "", "", "AB:C", ".ZIP", true, "", "AB:C.ZIP"},
        SplitCase{"directory_65_fits", dir65 + "A.ZIP", "", dir65, "A", ".ZIP", true,
                  dir65.substr(0, 64), "A.ZIP"},
        SplitCase{"directory_66_refused", dir66 + "A.ZIP", "", dir66.substr(0, 65), "A", ".ZIP",
                  false, dir66.substr(0, 65), "A.ZIP"},
        SplitCase{"separator_past_window", deep, "C:", ("\\" + std::string(60, 'D') + "\\"), "X",
                  ".ZIP", false, ("C:\\" + std::string(60, 'D')), "X.ZIP"}));

} // namespace

struct BaseCase {
    const char* name;
    bool has_base;
};

std::ostream& operator<<(std::ostream& out, const BaseCase& c) {
    return out << '"' << c.name << '"';
}

class BaseName : public ::testing::TestWithParam<BaseCase> {};

// An argument whose name is an extension alone gets the usage screen, as
// one without any name does.
TEST_P(BaseName, IsTheNameBeforeTheLastDot) {
    EXPECT_EQ(has_base_name(GetParam().name), GetParam().has_base);
}

// In "..ZIP" the last dot is at index 1 and leaves "." as the base, which counts as one; "." and
// ".ZIP" leave nothing before it.
INSTANTIATE_TEST_SUITE_P(Cases, BaseName,
                         ::testing::Values(BaseCase{"UPLOAD.ZIP", true}, BaseCase{"README", true},
                                           BaseCase{"", false}, BaseCase{".ZIP", false},
                                           BaseCase{".", false}, BaseCase{"..ZIP", true},
                                           BaseCase{".A.ZIP", true}, BaseCase{"A.", true}));
