// A Synchronet board's places as the board itself places them from
// ctrl/main.ini and ctrl/file.ini: the text and data directories, and each
// file directory's internal code and path.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "status_event/sbbs_places.h"
#include "tests/support/temp_dir.h"

namespace {

using kro_test::make_directory;
using kro_test::write_file;

// "ROOT" in a case stands for the board's directory, which holds ctrl/.
std::string rooted(std::string text, const std::string& root) {
    // Each search starts at the front again, so the loop ends once no "ROOT" is left; root must
    // therefore not hold that word itself. With root /tmp/b, "bbs ROOT/data/dirs/bbs" becomes "bbs
    // /tmp/b/data/dirs/bbs". Text without the word, such as "/srv/bbs/text", comes back unchanged.
    for (size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT")) {
        text.replace(at, 4, root);
    }
    return text;
}

// One board: the two ini texts and the directories on disk go in, the three kinds of place are
// expected out. The label also becomes part of the test's name, so two labels must still differ
// once their punctuation is replaced by underscores.
struct PlacesCase {
    const char* label;
    const char* main_ini;
    const char* file_ini;
    // Made one by one in this order, so a parent stands before what it holds: "pub" before
    // "pub/named".
    std::vector<std::string> made; // directories below ROOT made before the read
    // Expected places are written without a trailing slash even where the ini text has one:
    // "/srv/bbs/text/" is read as "/srv/bbs/text".
    const char* text_dir;
    const char* data_dir;
    // Each directory as "code path", in the board's order.
    std::vector<std::string> directories;
};

// GoogleTest prints a parameter through this operator; without it a failing case would show as raw
// bytes instead of its label.
std::ostream& operator<<(std::ostream& out, const PlacesCase& c) {
    return out << c.label;
}

class BoardPlaces : public ::testing::TestWithParam<PlacesCase> {};

// The ini files and the case's directories must be in place before the read, because local
// directories are found by looking at the disk. Only ctrl/ is handed over: the board's other
// places follow from it, as "../data/" does.
TEST_P(BoardPlaces, AreWhereTheBoardPutsThem) {
    const PlacesCase& c = GetParam();
    kro_test::TempDir dir("kro-sbbs-places");
    make_directory(dir / "ctrl");
    write_file(dir / "ctrl/main.ini", rooted(c.main_ini, dir.path()));
    write_file(dir / "ctrl/file.ini", rooted(c.file_ini, dir.path()));
    for (const std::string& made : c.made) {
        make_directory(dir / made);
    }
    sbbs::BoardPlaces places;
    std::string problem;

    // Asserted, not just expected: after a failed read the comparisons below would only add noise
    // to the problem text.
    ASSERT_EQ(sbbs::read_board_places(dir / "ctrl", places, problem), 0) << problem;

    EXPECT_EQ(places.text_dir, rooted(c.text_dir, dir.path()));
    EXPECT_EQ(places.data_dir, rooted(c.data_dir, dir.path()));
    std::vector<std::string> found;
    // Code and path are joined into one string so that a single comparison covers both, and a
    // failure prints whole entries.
    for (const sbbs::FileDirectory& directory : places.directories) {
        found.push_back(directory.code + " " + directory.path);
    }
    std::vector<std::string> expected;
    for (const std::string& line : c.directories) {
        expected.push_back(rooted(line, dir.path()));
    }
    // Comparing the vectors checks number and order as well as content. An extra directory fails
    // the case, which is what the board without local directory access relies on with its empty
    // list; and a directory with a section of its own must come before the local ones, p_named
    // before p_newfiles.
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardPlaces,
    ::testing::Values(
        // The stock board: a library whose parent path holds its
        // directories, each with a path of its own.
        PlacesCase{"stock",
                   "name=My BBS\n[dir]\n\tdata=../data/\n",
                   "[lib:Main]\n\tparent_path=../data/dirs\n\tcode_prefix=\n"
                   "[dir:Main:BBS]\n\tpath=bbs/\n[dir:Main:UPLOADS]\n\tpath=uploads/\n",
                   {},
                   "ROOT/text",
                   "ROOT/data",
                   {"bbs ROOT/data/dirs/bbs", "uploads ROOT/data/dirs/uploads"}},
        PlacesCase{"no path: the code below the data directory's dirs",
                   "text_dir=/srv/bbs/text/\n[dir]\n\tdata=/srv/bbs/data/\n",
                   "[lib:Main]\n[dir:Main:GAMES]\n",
                   {},
                   "/srv/bbs/text",
                   "/srv/bbs/data",
                   {"games /srv/bbs/data/dirs/games"}},
        PlacesCase{"the library's prefix is part of the code",
                   "",
                   "[lib:Files]\n\tcode_prefix=FL_\n[dir:Files:Misc]\n",
                   {},
                   "ROOT/text",
                   "ROOT/data",
                   {"fl_misc ROOT/data/dirs/fl_misc"}},
        PlacesCase{"a directory's own data directory, its path absolute or not",
                   "",
                   "[lib:Main]\n[dir:Main:CD]\n\tdata_dir=../cdrom\n\tpath=disc1\n"
                   "[dir:Main:ABS]\n\tpath=/mnt/abs/./files//\n",
                   {},
                   "ROOT/text",
                   "ROOT/data",
                   {"cd ROOT/cdrom/disc1", "abs /mnt/abs/files"}},
        PlacesCase{"a directory of a library that is not there is none",
                   "",
                   "[lib:Main]\n[dir:Other:BBS]\n[dir:main:OK]\n[dir:NOCOLON]\n",
                   {},
                   "ROOT/text",
                   "ROOT/data",
                   {"ok ROOT/data/dirs/ok"}},
        PlacesCase{"a library's colon in its name: the last one divides",
                   "",
                   "[lib:A:B]\n[dir:A:B:C]\n",
                   {},
                   "ROOT/text",
                   "ROOT/data",
                   {"c ROOT/data/dirs/c"}},
        // Local directory access: each directory below the parent path is
        // one, unless a section names it already (by its path, its name or
        // its code), by a code made of its name.
        PlacesCase{"local directories of a library",
                   "",
                   "[lib:Local]\n\tparent_path=../pub\n\tcode_prefix=P_\n\tsettings=1\n"
                   "[dir:Local:NAMED]\n\tpath=named\n",
                   {"pub", "pub/named", "pub/p_two.words", "pub/.hidden", "pub/New Files"},
                   "ROOT/text",
                   "ROOT/data",
                   {"p_named ROOT/pub/named", "p_newfiles ROOT/pub/New Files",
                    "p_twowords ROOT/pub/p_two.words"}},
        PlacesCase{"without local directory access, the parent path holds only its own",
                   "",
                   "[lib:Local]\n\tparent_path=../pub\n\tsettings=0x2\n",
                   {"pub", "pub/extra"},
                   "ROOT/text",
                   "ROOT/data",
                   {}},
        PlacesCase{"after !eof the board reads nothing",
                   "",
                   "[lib:Main]\n[dir:Main:BBS]\n!eof\n[dir:Main:LATE]\n",
                   {},
                   "ROOT/text",
                   "ROOT/data",
                   {"bbs ROOT/data/dirs/bbs"}}),
    [](const ::testing::TestParamInfo<PlacesCase>& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so each
        // other character turns into an underscore: "no path: the code" gives "no_path__the_code".
        std::string name;
        for (const char c : std::string(info.param.label)) {
            // The cast keeps a negative char away from isalnum, whose behaviour is undefined for
            // it.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// Neither ini file exists here, yet the problem must name file.ini. A missing main.ini alone is no
// failure: the DirectoryAt test below reads a board without one and gets 0.
TEST(BoardPlacesRead, WithoutFileIniThereIsNoBoard) {
    kro_test::TempDir dir("kro-sbbs-places");
    make_directory(dir / "ctrl");
    sbbs::BoardPlaces places;
    std::string problem;
    EXPECT_EQ(sbbs::read_board_places(dir / "ctrl", places, problem), -1);
    EXPECT_NE(problem.find(dir / "ctrl/file.ini"), std::string::npos) << problem;
}

struct CodeCase {
    const char* name;
    const char* prefix;
    // The suffix alone, in upper case and without the prefix. The full codes expected in the cases
    // above are prefix and suffix together in lower case: "p_two.words" under P_ is listed as
    // p_twowords.
    const char* code;
};

std::ostream& operator<<(std::ostream& out, const CodeCase& c) {
    return out << c.name;
}

class CodeSuffix : public ::testing::TestWithParam<CodeCase> {};

// The prefix is dropped from the name whatever its case, unless nothing would remain: "p_games"
// gives GAMES, but "P_" stays P_. The dashed name has 19 characters, over the limit of 16, so its
// dashes go and ten letters are left; the alphabet's 26 letters are cut after P.
TEST_P(CodeSuffix, IsTheBoardsCodeForTheName) {
    EXPECT_EQ(sbbs::code_suffix_for(GetParam().name, GetParam().prefix), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CodeSuffix,
    ::testing::Values(CodeCase{"games", "", "GAMES"}, CodeCase{"p_games", "P_", "GAMES"},
                      CodeCase{"P_", "P_", "P_"}, CodeCase{"two words.d", "", "TWOWORDSD"},
                      CodeCase{"a;b,c%d", "", "ABCD"},
                      // Past 16, only letters and digits are kept, then 16.
                      CodeCase{"a-b-c-d-e-f-g-h-i-j", "", "ABCDEFGHIJ"},
                      CodeCase{"abcdefghijklmnopqrstuvwxyz", "", "ABCDEFGHIJKLMNOP"}));

TEST(BoardPath, ResolvesByTheTextAlone) {
    // None of these paths needs to exist. Here "/sbbs/ctrl/../data/" loses "ctrl" to the ".." and
    // then its last slash.
    EXPECT_EQ(sbbs::board_path("/sbbs/ctrl", "../data/"), "/sbbs/data");
    EXPECT_EQ(sbbs::board_path("/sbbs/ctrl/", "./text//"), "/sbbs/ctrl/text");
    // An absolute path ignores the base.
    EXPECT_EQ(sbbs::board_path("/sbbs/ctrl", "/abs/../x"), "/x");
    // Going up from the root stays at the root.
    EXPECT_EQ(sbbs::board_path("/", "../.."), "/");
}

// The upload's directory is found however its path names it: through a
// link, with "..", with a trailing slash.
TEST(DirectoryAt, IsTheSameDirectoryWhateverNamesIt) {
    kro_test::TempDir dir("kro-sbbs-places");
    make_directory(dir / "ctrl");
    make_directory(dir / "data");
    make_directory(dir / "data/dirs");
    make_directory(dir / "data/dirs/bbs");
    make_directory(dir / "data/dirs/misc");
    // With no main.ini the data directory is the default one beside ctrl/, so the two sections
    // name the data/dirs/bbs and data/dirs/misc made above.
    write_file(dir / "ctrl/file.ini", "[lib:Main]\n[dir:Main:BBS]\n[dir:Main:MISC]\n");
    ASSERT_EQ(symlink((dir / "data/dirs/misc").c_str(), (dir / "elsewhere").c_str()), 0);
    sbbs::BoardPlaces places;
    std::string problem;
    ASSERT_EQ(sbbs::read_board_places(dir / "ctrl", places, problem), 0) << problem;

    // The text differs from the stored path in both its "ctrl/.." and its last slash, so comparing
    // strings would miss it.
    const sbbs::FileDirectory* bbs = sbbs::directory_at(places, dir / "ctrl/../data/dirs/bbs/");
    ASSERT_NE(bbs, nullptr);
    EXPECT_EQ(bbs->code, "bbs");
    const sbbs::FileDirectory* misc = sbbs::directory_at(places, dir / "elsewhere");
    ASSERT_NE(misc, nullptr);
    EXPECT_EQ(misc->code, "misc");
    // A directory that exists but only holds file directories is no match, and neither is a path
    // that does not exist; both give nullptr.
    EXPECT_EQ(sbbs::directory_at(places, dir / "data"), nullptr);
    EXPECT_EQ(sbbs::directory_at(places, dir / "gone"), nullptr);
}

} // namespace
