// findfirst / findnext: the mask, DOS-name order, entries created and
// deleted while a search runs, symlinks, and the packed date and time.

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "tests/platform/dos_test_support.h"

namespace {

using dos_test::dos_syntax;
using dos_test::DosFixture;
using dos_test::expected_alias;
using kro_test::write_file;

// Searches run over real host entries, and the tests compare the DOS names that come back, in
// order. A search begins with findfirst, goes on with findnext on the same FindData until that
// returns -1, and ends with findclose; names_of() wraps this sequence for tests that need just the
// list. Tests that change the directory between two steps, or look at size, attributes or round,
// hold the FindData themselves.
class DosFind : public DosFixture {
  protected:
    // The mask may carry a subdirectory in front, as in NODIR\*.*.
    std::string pattern(const std::string& mask) const {
        return dos_syntax(dir_.path()) + "\\" + mask;
    }

    // Every name a search of `mask` in the test directory returns, in order.
    std::vector<std::string> names(const std::string& mask, unsigned attributes) const;
};

using Names = std::vector<std::string>;

// Every name a search of a whole DOS pattern returns, in order.
Names names_of(const std::string& full_pattern, unsigned attributes) {
    Names out;
    dos::FindData data;
    // Any -1 ends the loop, so a missing directory and an empty result look the same here; tests
    // that care check dos::error after their own findfirst.
    for (int found = dos::findfirst(full_pattern.c_str(), data, attributes); found == 0;
         found = dos::findnext(data)) {
        out.push_back(data.name);
    }
    // Reached after the search has failed or run out, so findclose has to accept a search that is
    // already over.
    dos::findclose(data);
    return out;
}

std::vector<std::string> DosFind::names(const std::string& mask, unsigned attributes) const {
    return names_of(pattern(mask), attributes);
}

TEST_F(DosFind, MaskChoosesDirectoriesAndHiddenFilesNeverTheLabel) {
    write_file(at("b.txt"), "bb");
    write_file(at("A.TXT"), "a");
    write_file(at("c.dat"), "c");
    // The host mode 0444 is what later shows up as the read-only attribute.
    write_file(at("ro.txt"), "r", 0444);
    write_file(at(".hide"), "h");
    kro_test::make_directory(at("sub"));
    const std::string hidden = expected_alias(".hide");

    // An attribute mask of 0 still returns the read-only file; the hidden file and the directory
    // are left out.
    EXPECT_EQ(names("*.*", 0), (Names{"A.TXT", "B.TXT", "C.DAT", "RO.TXT"}));
    Names mask39{"A.TXT", "B.TXT", "C.DAT", hidden, "RO.TXT"};
    // The alias is computed, so its place among the other names is not known when writing the
    // test.
    std::sort(mask39.begin(), mask39.end());
    // With 39 the hidden entry joins the list, while SUB stays out until the directory bit is
    // asked for.
    EXPECT_EQ(names("*.*", 39), mask39);
    EXPECT_EQ(names("*.*", dos::attr_directory),
              (Names{"A.TXT", "B.TXT", "C.DAT", "RO.TXT", "SUB"}));
    // Asking for the label alone yields nothing, not even the plain files that other masks
    // include.
    EXPECT_EQ(names("*.*", dos::attr_label), Names{});

    dos::FindData data;
    ASSERT_EQ(dos::findfirst(pattern("RO.TXT").c_str(), data, 39), 0);
    EXPECT_EQ(data.attributes, dos::attr_read_only | dos::attr_archive);
    EXPECT_EQ(data.size, 1);
    ASSERT_EQ(dos::findfirst(pattern(hidden).c_str(), data, 39), 0);
    EXPECT_EQ(data.attributes, dos::attr_hidden | dos::attr_archive);
    ASSERT_EQ(dos::findfirst(pattern("sub").c_str(), data, dos::attr_directory), 0);
    EXPECT_EQ(data.attributes, dos::attr_directory);
    dos::findclose(data);
    dos::findclose(data); // safe twice
}

// The names are listed in the order the search must return them.
struct PatternCase {
    const char* pattern;
    std::vector<std::string> names;
};

TEST_F(DosFind, WildcardsMatchAsOnDos) {
    for (const char* name : {"a.txt", "ab.txt", "abc.doc", "noext", "README"}) {
        write_file(at(name), "x");
    }
    // Name and extension match separately. A pattern without a dot asks for an empty extension, so
    // "A*" finds nothing and "*" finds just NOEXT and README. A question mark also matches a
    // missing character, so "ab?.*" takes AB.TXT as well as ABC.DOC.
    const PatternCase cases[] = {
        {"*.*", {"A.TXT", "AB.TXT", "ABC.DOC", "NOEXT", "README"}},
        {"*.txt", {"A.TXT", "AB.TXT"}},
        {"?.TXT", {"A.TXT"}},
        {"A*", {}},
        {"A*.*", {"A.TXT", "AB.TXT", "ABC.DOC"}},
        {"*", {"NOEXT", "README"}},
        {"*.", {"NOEXT", "README"}},
        {"ab?.*", {"AB.TXT", "ABC.DOC"}},
        {"readme", {"README"}},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(names(c.pattern, 0), c.names) << c.pattern;
    }
}

TEST_F(DosFind, PatternsOnADriveAndInTheCurrentDirectory) {
    kro_test::make_directory(at("work"));
    write_file(at("work/one.txt"), "1");
    write_file(at("two.txt"), "2");
    dos_test::DriveMapping w('W', dir_.path());
    EXPECT_EQ(names_of("W:*.*", 0), Names{"TWO.TXT"});
    EXPECT_EQ(names_of("w:\\WORK\\*.*", 0), Names{"ONE.TXT"});
    // An empty mask after the separator matches nothing; it does not list the directory.
    EXPECT_EQ(names_of("W:/work/", 0), Names{});
    // The current directory belongs to the whole process, so it is changed in a child, whose exit
    // status brings back the verdict.
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = chdir(dir_.path().c_str()) == 0 && names_of("WORK\\*.*", 0) == Names{"ONE.TXT"} &&
                  names_of("*.TXT", 0) == Names{"TWO.TXT"};
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(DosFind, NothingFoundAndMissingDirectory) {
    dos::FindData data;
    // An empty directory and a missing one give different errors, and running out after a hit
    // gives a third.
    EXPECT_EQ(dos::findfirst(pattern("*.*").c_str(), data, 39), -1);
    EXPECT_EQ(dos::error, dos::err_not_found);
    EXPECT_EQ(dos::findfirst(pattern("NODIR\\*.*").c_str(), data, 39), -1);
    EXPECT_EQ(dos::error, dos::err_path_not_found);
    write_file(at("ONE"), "1");
    ASSERT_EQ(dos::findfirst(pattern("*.*").c_str(), data, 39), 0);
    EXPECT_EQ(dos::findnext(data), -1);
    EXPECT_EQ(dos::error, dos::err_no_more_files);
    // The exhausted search has dropped its state, and a further findnext must fail again without
    // it.
    EXPECT_EQ(data.state, nullptr);
    EXPECT_EQ(dos::findnext(data), -1);
}

// The nested-archive pass: each file is deleted once returned, and an
// "extraction" adds files before and after the current position.
TEST_F(DosFind, EntriesCreatedDuringTheSearchAreReturnedOnceEach) {
    for (const char* name : {"b.zip", "d.txt", "f.txt"}) {
        write_file(at(name), "x");
    }
    std::vector<std::string> returned;
    std::vector<int> rounds;
    dos::FindData data;
    std::string base = dos_syntax(dir_.path()) + "\\";
    for (int found = dos::findfirst(pattern("*.*").c_str(), data, 39); found == 0;
         found = dos::findnext(data)) {
        returned.push_back(data.name);
        // Copied at once because the next findnext overwrites the entry.
        rounds.push_back(data.round);
        if (returned.back() == "B.ZIP") {
            write_file(at("a.txt"), "before");     // sorts before: met at the end
            write_file(at("z.txt"), "after");      // sorts after: met at the end
            write_file(at("in zip.txt"), "alias"); // reached through its alias
        }
        if (returned.back() == "A.TXT") {
            write_file(at("c.zip"), "second level");
        }
        // Unlinks by the returned name, so the file with a space must be reachable through its
        // alias. The loop ends when a new reading of the directory brings nothing more.
        ASSERT_EQ(dos::unlink((base + data.name).c_str()), 0) << data.name;
    }
    // The first reading gives B, D and F. Z.TXT sorts after all three but waits for the second
    // reading, with A.TXT and the alias, and C.ZIP, written while A.TXT was handled, comes in a
    // third.
    EXPECT_EQ(returned, (Names{"B.ZIP", "D.TXT", "F.TXT", "A.TXT", expected_alias("in zip.txt"),
                               "Z.TXT", "C.ZIP"}));
    // Each entry tells which reading brought it: what was there, what came
    // while that was returned, what came while the second reading was.
    EXPECT_EQ(rounds, (std::vector<int>{1, 1, 1, 2, 2, 2, 3}));
    EXPECT_EQ(names("*.*", 39), Names{});
}

TEST_F(DosFind, EntryDeletedBeforeItIsReachedIsSkipped) {
    for (const char* name : {"A", "B", "C"}) {
        write_file(at(name), "x");
    }
    dos::FindData data;
    ASSERT_EQ(dos::findfirst(pattern("*.*").c_str(), data, 39), 0);
    EXPECT_STREQ(data.name, "A");
    // Deleted with the host call, behind the back of the running search, which must notice it when
    // it gets to B.
    ASSERT_EQ(::unlink(at("B").c_str()), 0);
    ASSERT_EQ(dos::findnext(data), 0);
    EXPECT_STREQ(data.name, "C");
    EXPECT_EQ(dos::findnext(data), -1);
}

TEST_F(DosFind, SymlinkIsAFileAndIsNotFollowed) {
    kro_test::TempDir outside("kro-out");
    // The read-only mode and the known size of 10 bytes would give away a search that looked at
    // the target.
    write_file(outside / "secret.txt", "0123456789", 0444);
    ASSERT_EQ(symlink((outside / "secret.txt").c_str(), at("LINK.TXT").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), at("LINKDIR").c_str()), 0);
    dos::FindData data;
    ASSERT_EQ(dos::findfirst(pattern("*.*").c_str(), data, 39), 0);
    EXPECT_STREQ(data.name, "LINK.TXT");
    EXPECT_EQ(data.attributes, dos::attr_archive); // not the target's read-only bit
    // A link's size is the length of the path stored in it.
    EXPECT_EQ(data.size, static_cast<int32_t>((outside / "secret.txt").size()));
    ASSERT_EQ(dos::findnext(data), 0);
    EXPECT_STREQ(data.name, "LINKDIR"); // a file too, never entered
    EXPECT_EQ(dos::findnext(data), -1);
}

TEST_F(DosFind, DateAndTimeArePackedFromTheModificationTime) {
    write_file(at("STAMP"), "x");
    tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 6; // July
    local.tm_mday = 14;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 31;
    // Lets mktime work out whether daylight saving applies, so the local time stays 13:45:31 in
    // any time zone.
    local.tm_isdst = -1;
    timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("STAMP").c_str(), times, 0), 0);
    dos::FindData data;
    ASSERT_EQ(dos::findfirst(pattern("STAMP").c_str(), data, 0), 0);
    // Years count from 1980 in the bits above 9, the month sits in bits 5 to 8 and the day below:
    // 44, 7 and 14 pack to 22766.
    EXPECT_EQ(data.date, ((2024 - 1980) << 9) | (7 << 5) | 14);
    // Seconds are stored in units of two, so 31 becomes 15 and the odd second is lost; the whole
    // packs to 28079.
    EXPECT_EQ(data.time, (13 << 11) | (45 << 5) | 15);
    dos::findclose(data);
}

} // namespace
