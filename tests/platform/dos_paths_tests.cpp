// The path layer: DOS names of host entries, aliases, drives, separators,
// the DOS form of outside paths and paths too long for the host.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "tests/platform/dos_test_support.h"

namespace {

using dos_test::dos_form_of;
using dos_test::dos_name;
using dos_test::dos_syntax;
using dos_test::DosFixture;
using dos_test::DriveMapping;
using dos_test::expected_alias;
using dos_test::host_of;
using kro_test::write_file;

// These tests check how host names and DOS names turn into each other. host_of() goes from a DOS
// path to the host path and gives an empty string on failure, dos_name() gives the DOS name of one
// entry in a directory, and dos_form_of() turns a whole path into DOS form. Expected aliases come
// from expected_alias(), so no alias is written out by hand. Drives exist through a DriveMapping
// that lives as long as the test needs it.
struct NameCase {
    const char* name;
    bool valid;
};

TEST(DosNames, ValidEightThreeNames) {
    // Valid means ready to be shown as a DOS name: upper case, one to eight characters, and at
    // most one dot with one to three characters behind it. So "readme.txt" fails here although
    // lookups accept that spelling, and "A." fails for its empty extension.
    const NameCase cases[] = {
        {"README.TXT", true},  {"A", true},          {"ABCDEFGH.ABC", true},
        {"KR-TEMP.LST", true}, {"!#$%&'()", true},   {"-@^_`{}~.X", true},
        {"readme.txt", false}, {"ABCDEFGHI", false}, {"A.ABCD", false},
        {"A.B.C", false},      {".PROFILE", false},  {"A.", false},
        {"", false},           {"MY FILE", false},   {"A<B", false},
        {"A>B", false},        {"A|B", false},       {"A;B", false},
        {"A+B", false},        {"A,B", false},       {"A=B", false},
        {"A[B]", false},       {"A*", false},        {"A?", false},
        {"A\"B", false},       {"A:B", false},       {"A\\B", false},
        {"A/B", false},        {"A\x01", false},     {"CAF\xc3\x89", false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(dos::is_valid_83(c.name), c.valid) << c.name;
    }
}

class DosPaths : public DosFixture {};

TEST_F(DosPaths, NamesMatchWithoutRegardToCase) {
    write_file(at("readme.txt"), "x");
    write_file(at("UPPER.DAT"), "y");
    std::string dir = dos_syntax(dir_.path());
    for (const char* spelling : {"README.TXT", "readme.txt", "ReadMe.Txt"}) {
        // The result carries the host's own spelling, not the one asked for, since the host file
        // system may distinguish case.
        EXPECT_EQ(host_of(dir + "\\" + spelling), at("readme.txt")) << spelling;
    }
    EXPECT_EQ(host_of(dir + "\\upper.dat"), at("UPPER.DAT"));
    write_file(at("noext"), "z");
    // A trailing dot means an empty extension, so the lookup takes NOEXT. for the file without
    // one.
    EXPECT_EQ(host_of(dir + "\\NOEXT."), at("noext"));
    EXPECT_EQ(dos_name(dir_.path(), "readme.txt"), "README.TXT");
}

struct AliasCase {
    const char* host_name;
    // Turned into the test's name further down, so each row needs a different text.
    const char* why;
    bool plain; // no unsafe byte: the host name itself is taken too, as in host paths
};

class DosAliases : public DosFixture, public ::testing::WithParamInterface<AliasCase> {};

// A name DOS cannot hold is seen, opened and listed only through its alias,
// which holds no space, redirection or control character.
TEST_P(DosAliases, UnfitNameIsReachedOnlyThroughItsAlias) {
    const std::string host_name = GetParam().host_name;
    write_file(at(host_name), "member");
    const std::string alias = expected_alias(host_name);
    // The alias must itself pass as a DOS name, or programs could not use what a search hands
    // them.
    ASSERT_TRUE(dos::is_valid_83(alias.c_str())) << alias;
    EXPECT_EQ(dos_name(dir_.path(), host_name), alias);

    std::string dir = dos_syntax(dir_.path());
    EXPECT_EQ(host_of(dir + "\\" + alias), at(host_name));
    std::string lower = alias;
    for (char& c : lower) {
        // The cast matters because tolower is undefined for negative char values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(host_of(dir + "/" + lower), at(host_name));
    if (GetParam().plain) {
        EXPECT_EQ(host_of(dir + "\\" + host_name), at(host_name));
    } else {
        // The file exists under exactly this name, but its unsafe byte makes the layer report it
        // as missing.
        EXPECT_EQ(host_of(dir + "\\" + host_name), "");
        EXPECT_EQ(dos::error, dos::err_not_found);
        EXPECT_EQ(dos::open((dir + "\\" + host_name).c_str(), dos::open_read), -1);
    }

    // Cuts the whole DOS form down to the part after its last backslash, which must be the same
    // alias that the directory lookup gave.
    EXPECT_EQ(dos_form_of(at(host_name)).substr(dos_form_of(at(host_name)).rfind('\\') + 1), alias);
}

// The rows marked plain fail the DOS form just by length or dots; the others hold a byte that a
// DOS program or command line could misread.
const AliasCase alias_cases[] = {
    {"my file.txt", "space", false},
    {"a<b.txt", "input redirection", false},
    {"a>b", "output redirection", false},
    {"x|y.zip", "pipe", false},
    {"semi;colon.arj", "semicolon", false},
    {"ctl\x01name.txt", "control character", false},
    {"caf\xc3\xa9.txt", "non-ASCII bytes", false},
    {"averylongname.text", "long name and extension", true},
    {".hidden", "leading dot", true},
    {"lower.tar.gz", "two dots", true},
};

INSTANTIATE_TEST_SUITE_P(Unfit, DosAliases, ::testing::ValuesIn(alias_cases),
                         [](const ::testing::TestParamInfo<AliasCase>& info) {
                             // gtest accepts letters, digits and underscores in a test name, so
                             // "non-ASCII bytes" becomes non_ASCII_bytes.
                             std::string name = info.param.why;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(DosPaths, LongNameIsNeverCutIntoAShortOne) {
    write_file(at("LONGFILENAME.TXT"), "x");
    std::string dir = dos_syntax(dir_.path());
    // LONGFILE.TXT is the long name cut to eight characters. Matching it would let a program open
    // or overwrite a file it never named.
    EXPECT_EQ(host_of(dir + "\\LONGFILE.TXT"), "");
    EXPECT_EQ(dos_name(dir_.path(), "LONGFILENAME.TXT"), expected_alias("LONGFILENAME.TXT"));
}

TEST_F(DosPaths, FirstOfNamesDifferingInCaseKeepsTheName) {
    write_file(at("readme.txt"), "second");
    write_file(at("ReadMe.txt"), "first");
    // ReadMe.txt was written second but wins, because R sorts before r in byte order; creation
    // order plays no part.
    EXPECT_EQ(dos_name(dir_.path(), "ReadMe.txt"), "README.TXT");
    EXPECT_EQ(dos_name(dir_.path(), "readme.txt"), expected_alias("readme.txt"));
    std::string dir = dos_syntax(dir_.path());
    EXPECT_EQ(host_of(dir + "\\readme.txt"), at("ReadMe.txt"));

    // An all-upper-case spelling sorts first and takes the name over.
    write_file(at("README.TXT"), "upper");
    EXPECT_EQ(host_of(dir + "\\readme.txt"), at("README.TXT"));
    // The earlier holder falls back to its alias, so a DOS name can change when a case twin
    // arrives.
    EXPECT_EQ(dos_name(dir_.path(), "ReadMe.txt"), expected_alias("ReadMe.txt"));
}

TEST_F(DosPaths, AliasTakenByARealNameMovesToTheNextRank) {
    const std::string alias = expected_alias("my file.txt");
    write_file(at("my file.txt"), "long");
    EXPECT_EQ(dos_name(dir_.path(), "my file.txt"), alias);
    // A real file now carries the alias as its own name, and a real name goes first.
    write_file(at(alias), "real");
    EXPECT_EQ(dos_name(dir_.path(), alias), alias);
    // The long name moves on to the alias of rank 2, so the two files stay distinct.
    EXPECT_EQ(dos_name(dir_.path(), "my file.txt"), expected_alias("my file.txt", 2));
    std::string dir = dos_syntax(dir_.path());
    EXPECT_EQ(host_of(dir + "\\" + alias), at(alias));
    EXPECT_EQ(host_of(dir + "\\" + expected_alias("my file.txt", 2)), at("my file.txt"));

    // Deleting the real name through the layer gives the alias back.
    ASSERT_EQ(dos::unlink((dir + "\\" + alias).c_str()), 0);
    EXPECT_EQ(dos_name(dir_.path(), "my file.txt"), alias);
}

TEST_F(DosPaths, AliasesAreStableWhenUnrelatedFilesArrive) {
    write_file(at("first long name.txt"), "x");
    const std::string before = dos_name(dir_.path(), "first long name.txt");
    // Fifty more names that need aliases: one built from a running number or from the position in
    // the directory could shift here.
    for (int i = 0; i < 50; ++i) {
        write_file(at("other long name " + std::to_string(i) + ".txt"), "y");
    }
    EXPECT_EQ(dos_name(dir_.path(), "first long name.txt"), before);
}

TEST_F(DosPaths, DrivesMapToHostDirectories) {
    kro_test::make_directory(at("sub"));
    write_file(at("sub/file.txt"), "x");
    DriveMapping q('Q', dir_.path());
    // Removes any mapping set in the environment, since the test relies on drive R being unknown.
    unsetenv("KROSCAN_DRIVE_R");
    EXPECT_EQ(host_of("Q:\\SUB\\FILE.TXT"), at("sub/file.txt"));
    EXPECT_EQ(host_of("q:/sub/file.txt"), at("sub/file.txt"));
    // Without a separator after the colon the path still starts at the mapped directory.
    EXPECT_EQ(host_of("Q:SUB\\FILE.TXT"), at("sub/file.txt"));
    // The dot parts are passed on to the host path as written and not folded away.
    EXPECT_EQ(host_of("Q:SUB/./../SUB\\FILE.TXT"), dir_.path() + "/sub/./../sub/file.txt");
    EXPECT_EQ(host_of("Q:"), dir_.path());
    // A drive without a mapping reports a missing file, not a missing path.
    EXPECT_EQ(host_of("R:\\SUB\\FILE.TXT"), "");
    EXPECT_EQ(dos::error, dos::err_not_found);
}

TEST_F(DosPaths, BothSeparatorsAndTheRoot) {
    kro_test::make_directory(at("sub"));
    write_file(at("sub/file.txt"), "x");
    std::string dir = dos_syntax(dir_.path());
    EXPECT_EQ(host_of(dir + "\\SUB\\FILE.TXT"), at("sub/file.txt"));
    EXPECT_EQ(host_of(dir_.path() + "/SUB\\file.txt"), at("sub/file.txt"));
    // Repeated separators, even of mixed kinds, count as one.
    EXPECT_EQ(host_of(dir + "\\\\sub//FILE.TXT"), at("sub/file.txt"));
    EXPECT_EQ(host_of("\\"), "/");
}

TEST_F(DosPaths, MissingFileAndMissingDirectory) {
    std::string dir = dos_syntax(dir_.path());
    EXPECT_EQ(host_of(dir + "\\NONE.TXT"), "");
    EXPECT_EQ(dos::error, dos::err_not_found);
    EXPECT_EQ(host_of(dir + "\\NODIR\\NONE.TXT"), "");
    EXPECT_EQ(dos::error, dos::err_path_not_found);
    // In create mode the last part may be missing, and the host path keeps the spelling given,
    // here in lower case.
    EXPECT_EQ(host_of(dir + "\\new.txt", dos::Resolve::create), at("new.txt"));
    // A new name still has to fit DOS: a space or a wildcard is refused, so the layer cannot
    // create a file that it would then show only through an alias.
    EXPECT_EQ(host_of(dir + "\\a b.txt", dos::Resolve::create), "");
    EXPECT_EQ(host_of(dir + "\\*.txt", dos::Resolve::create), "");
    EXPECT_EQ(host_of(""), "");
}

// ".." steps out of a directory only: after a file it names nothing, and
// a path through it is never taken for the directory the file lies in.
TEST_F(DosPaths, DotDotAfterAFileNamesNothing) {
    kro_test::make_directory(at("sub"));
    write_file(at("sub/file.txt"), "x");
    std::string dir = dos_syntax(dir_.path());
    EXPECT_EQ(host_of(dir + "\\SUB\\FILE.TXT\\.."), "");
    EXPECT_EQ(dos::error, dos::err_path_not_found);
    // A single dot after a file fails as well, even with the file's own name behind it.
    EXPECT_EQ(host_of(dir + "\\SUB\\FILE.TXT\\.\\FILE.TXT"), "");
    // After a directory the step up works, and it stays visible in the host path.
    EXPECT_EQ(host_of(dir + "\\SUB\\..\\SUB\\FILE.TXT"), at("sub/../sub/file.txt"));
}

TEST_F(DosPaths, PathTooLongFailsAndIsNeverCut) {
    std::string dir = dos_syntax(dir_.path());
    std::string deep = dir;
    // Each round adds three characters that name a parent directory. A path cut at the limit would
    // still name a real directory, so a cut would go unnoticed without the checks below.
    while (deep.size() < dos::host_path_max + 10) {
        deep += "\\..";
    }
    EXPECT_EQ(host_of(deep), "");
    EXPECT_EQ(dos::error, dos::err_not_found);
    EXPECT_EQ(dos::open(deep.c_str(), dos::open_read), -1);
    EXPECT_EQ(dos::error, dos::err_not_found);

    std::string long_name(300, 'A');
    // One part of 300 letters is refused even for a file about to be created.
    EXPECT_EQ(host_of(dir + "\\" + long_name, dos::Resolve::create), "");
    EXPECT_EQ(dos::error, dos::err_not_found);

    write_file(at("FILE.TXT"), "x");
    // Far too short for the result: the call must fail and not fill the buffer with a shortened
    // path.
    char small[8];
    EXPECT_EQ(dos::host_path((dir + "\\FILE.TXT").c_str(), small, sizeof small), -1);
    EXPECT_EQ(dos::error, dos::err_not_found);
}

TEST_F(DosPaths, DosFormUnderAMappedDrive) {
    kro_test::make_directory(at("Upload Dir"));
    write_file(at("Upload Dir/game.zip"), "zip");
    write_file(at("Upload Dir/my game.zip"), "zip");
    DriveMapping p('P', dir_.path());
    const std::string sub_alias = expected_alias("Upload Dir");
    // Every part is translated on its own: the directory's space calls for an alias, while
    // game.zip just turns upper case.
    EXPECT_EQ(dos_form_of(at("Upload Dir/game.zip")), "P:\\" + sub_alias + "\\GAME.ZIP");
    EXPECT_EQ(dos_form_of(at("Upload Dir/my game.zip")),
              "P:\\" + sub_alias + "\\" + expected_alias("my game.zip"));
    // DOS syntax in, the same form out; and the form leads back to the file.
    std::string form = dos_form_of("p:\\" + sub_alias + "/game.zip");
    EXPECT_EQ(form, "P:\\" + sub_alias + "\\GAME.ZIP");
    EXPECT_EQ(host_of(form), at("Upload Dir/game.zip"));
    // The form is built from entries that exist, so a missing file has none.
    EXPECT_EQ(dos_form_of(at("missing.zip")), "");
}

TEST_F(DosPaths, OutsidePathNamesTheEntryAsWrittenAmongCaseTwins) {
    // In byte order the three sort as FA.txt, fA.TXT, fa.txt, so FA.txt holds the plain DOS name
    // and the other two are known by aliases.
    for (const char* twin : {"fA.TXT", "fa.txt", "FA.txt"}) {
        write_file(at(twin), twin);
    }
    DriveMapping t('T', dir_.path());
    // A host path picks the entry spelled exactly so, even though a case twin owns the plain name.
    EXPECT_EQ(dos_form_of(at("fa.txt")), "T:\\" + expected_alias("fa.txt"));
    EXPECT_EQ(dos_form_of(at("FA.txt")), "T:\\FA.TXT");
    EXPECT_EQ(dos_form_of(at("fA.TXT")), "T:\\" + expected_alias("fA.TXT"));
    // In DOS syntax the name is DOS's: the first twin in byte order.
    EXPECT_EQ(host_of("T:\\fa.txt"), at("FA.txt"));
}

TEST_F(DosPaths, LongestMappingWins) {
    kro_test::make_directory(at("bbs"));
    write_file(at("bbs/file.txt"), "x");
    DriveMapping c('C', dir_.path());
    DriveMapping d('D', at("bbs"));
    // Both mappings cover the file; the shorter one would have given C:\BBS\FILE.TXT.
    EXPECT_EQ(dos_form_of(at("bbs/file.txt")), "D:\\FILE.TXT");
}

TEST_F(DosPaths, DosFormWithoutMappingIsAbsoluteOrRelativeAsGiven) {
    kro_test::make_directory(at("sub"));
    write_file(at("sub/file name.txt"), "x");
    std::string form = dos_form_of(at("sub/file name.txt"));
    ASSERT_FALSE(form.empty());
    EXPECT_EQ(form.front(), '\\');
    EXPECT_EQ(form.find(' '), std::string::npos) << form;
    // The form must lead back to the same file, or a program handed this path could not open it.
    EXPECT_EQ(host_of(form), at("sub/file name.txt"));

    // Relative input stays relative (in a child, so the test's own current
    // directory never changes).
    pid_t pid = fork();
    // Assertions in the child would go unseen, so each failing step has its own exit code: 10 for
    // chdir, 11 for the DOS form and 12 for the way back.
    if (pid == 0) {
        int code = 0;
        if (chdir(dir_.path().c_str()) != 0) {
            code = 10;
        } else if (dos_form_of("sub/file name.txt") != "SUB\\" + expected_alias("file name.txt")) {
            code = 11;
        } else if (host_of("SUB\\" + expected_alias("file name.txt")) != "sub/file name.txt") {
            code = 12;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Checked first because the exit code means something only after a normal exit, not after a
    // signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DosPaths, DosFormOfASymlinkNamesTheLinkItself) {
    write_file(at("target.txt"), "x");
    ASSERT_EQ(symlink(at("target.txt").c_str(), at("link to it").c_str()), 0);
    DriveMapping l('L', dir_.path());
    // Resolving the link would have produced TARGET.TXT, and an unlink of that form would then
    // remove the wrong file.
    EXPECT_EQ(dos_form_of(at("link to it")), "L:\\" + expected_alias("link to it"));
}

} // namespace
