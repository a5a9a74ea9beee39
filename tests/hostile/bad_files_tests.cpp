// Files the run is handed by other programs, made as badly as they come:
// session files, list files, archiver listings, the sysop log and the
// executable itself. None may crash, hang or overrun the run.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/hostile/hostile_board.h"
#include "tests/support/fake_tool.h"
#include "tests/support/text_count.h"

namespace hostile {
namespace {

using kro_test::count_of;
using kro_test::file_exists;
using kro_test::read_file;
using kro_test::write_file;

// Adds nothing to its base; it names the suite and serves as a common base for the parameterized
// ones below.
class BadFiles : public GameUploadTest {};

// ---- the session file ----

struct SessionCase {
    std::string label;
    // A function, so the text is built when its test runs and not while the cases are being
    // registered.
    std::function<std::string()> text;
    int exit_status;
    std::string in_log; // empty: the run has no sysop log to write
};

std::ostream& operator<<(std::ostream& out, const SessionCase& c) {
    return out << c.label;
}

// Spoils one line of an otherwise usable session, so a result can be traced to that line.
std::string session_with(int line, const std::string& text) {
    kro_test::SessionLines session;
    session.line(line) = text;
    return session.text();
}

std::vector<SessionCase> session_cases() {
    std::vector<SessionCase> cases;
    // The log keeps 30 of the 500 letters. As " #1" must follow the thirtieth, a longer alias
    // would fail the search.
    cases.push_back({"long_alias", [] { return session_with(2, std::string(500, 'A')); }, 0,
                     " Uploaded By " + std::string(30, 'A') + " #1 \r\n"});
    // The oversized first line leaves no usable session behind it: the run ends with status 0 and
    // writes no log.
    cases.push_back({"first_line_past_the_read",
                     [] { return session_with(1, std::string(5000, '9')); }, 0, ""});
    // Control and high bytes are expected to reach the log unchanged.
    cases.push_back({"binary_alias",
                     [] { return session_with(2, std::string("\xff\x1b[2J\x07\x80", 7)); }, 0,
                     std::string(" Uploaded By \xff\x1b[2J\x07\x80 #1 \r\n")});
    // The explicit length keeps the NUL and what follows it in the file; a plain literal would end
    // at "AB". The program itself is expected to stop there.
    cases.push_back({"nul_in_alias", [] { return session_with(2, std::string("AB\0CD", 5)); }, 0,
                     " Uploaded By AB #1 \r\n"});
    // Numbers that can't be read, one of them too large for 64 bits. The port comes out as 0,
    // which can't be opened, so this is the one session case that expects status 1.
    cases.push_back({"binary_numbers",
                     [] {
                         kro_test::SessionLines session;
                         session.line(9) = "\xff\xfe";
                         session.line(21) = "\x80\x01";
                         session.line(31) = "-99999999999999999999";
                         return session.text();
                     },
                     1, "Error Opening Com Port 0"});
    // Without line ends the whole session is one long line, and the outcome is that of the
    // oversized first line.
    cases.push_back({"no_line_ends",
                     [] {
                         std::string text;
                         for (const std::string& line : kro_test::SessionLines().lines) {
                             text += line;
                         }
                         return text;
                     },
                     0, ""});
    // The surplus comes after a complete session, so the usual caller's name still has to turn up
    // in the log.
    cases.push_back({"ten_thousand_lines",
                     [] {
                         std::string text = kro_test::SessionLines().text();
                         for (int i = 0; i < 9968; ++i) {
                             text += "more lines than any board writes\r\n";
                         }
                         return text;
                     },
                     0, " Uploaded By TEST CALLER #1 \r\n"});
    return cases;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from BadFiles.
class BadSessionFile : public BadFiles, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(BadSessionFile, RunsOnWhatCanBeRead) {
    const SessionCase& c = GetParam();
    write_file(board.path("CHAIN.TXT"), c.text());

    const kro_test::RunResult result = run_game();

    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    // An empty expectation needs its own branch, because searching for an empty string succeeds in
    // any log.
    if (c.in_log.empty()) {
        EXPECT_FALSE(file_exists(board.sysop_log()));
    } else {
        EXPECT_NE(board.log().find(c.in_log), std::string::npos) << board.log();
    }
    // The work directory may stay, but nothing may be left in it.
    EXPECT_EQ(entries(board.path("WORK")), std::vector<std::string>{});
}

// The labels become part of the test names, so they are limited to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Session, BadSessionFile, ::testing::ValuesIn(session_cases()),
                         [](const auto& info) { return info.param.label; });

// ---- the list file of a batch ----

TEST_F(BadFiles, ListFileWithAnOverLongLineFillsTheTableAndStops) {
    // The long line is taken in pieces that each use up an entry, so it alone accounts for the 25
    // files counted.
    write_file(hostile.upload_dir() + "/LIST.TXT",
               std::string(5000, 'A') + "\r\nC:\\UP\\GAME.ZIP\r\n");
    const kro_test::RunResult result = hostile.run({"-@C:\\UP\\LIST.TXT"});
    expect_no_crash(result);
    EXPECT_NE(result.out.find("Files processed        : 25\r\n"), std::string::npos) << result.out;
    EXPECT_TRUE(file_exists(hostile.upload_dir() + "/GAME.ZIP"));
}

TEST_F(BadFiles, ListFileWithNulBytesEndsEachWordThere) {
    // An array, so that sizeof counts past the embedded NULs; the 1 taken off is the literal's own
    // terminator. Line one yields GAME.ZIP and loses OTHER.ZIP behind the NUL, the line of NULs
    // yields nothing and the last yields GAME.ZIP again, hence two checks in the log.
    static const char nul_list[] =
        "C:\\UP\\GAME.ZIP\0C:\\UP\\OTHER.ZIP\r\n\0\0\0\r\nC:\\UP\\GAME.ZIP\r\n";
    write_file(hostile.upload_dir() + "/LIST.TXT", std::string(nul_list, sizeof nul_list - 1));
    const kro_test::RunResult result = hostile.run({"-@C:\\UP\\LIST.TXT"});
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(count_of(board.log(), "Verifing -> GAME.ZIP"), 2) << board.log();
    EXPECT_EQ(count_of(board.log(), "OTHER.ZIP"), 0) << board.log();
}

TEST_F(BadFiles, ListFileOfTenThousandLinesTakesTwentyFive) {
    std::string list;
    for (int i = 0; i < 10000; ++i) {
        list += "C:\\UP\\GAME.ZIP\r\n";
    }
    write_file(hostile.upload_dir() + "/LIST.TXT", list);
    const kro_test::RunResult result = hostile.run({"-@C:\\UP\\LIST.TXT"});
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The table holds 25 names, so the other 9975 lines are dropped without an error. The log and
    // the printed total must agree on that.
    EXPECT_EQ(count_of(board.log(), "Verifing -> GAME.ZIP"), 25);
    EXPECT_NE(result.out.find("Files processed        : 25\r\n"), std::string::npos);
}

// ---- the archivers' listings ----

struct ListingCase {
    std::string label;
    std::string listing; // what the fake listing writes
    std::string in_log;
};

std::ostream& operator<<(std::ostream& out, const ListingCase& c) {
    return out << c.label;
}

// A listing is this header, any number of entries and the footer. The cases below leave out or cut
// these parts.
const std::string zip_header = " Length  Method   Size  Ratio   Date    Time   Name\r\n"
                               " ------  ------   ----  -----   ----    ----   ----\r\n";
const std::string zip_entry = "     120  Stored     120   0%  12-21-26  01:00  BBS-AD.TXT\r\n";
const std::string zip_footer = " ------          ------  ---            \r\n";

std::vector<ListingCase> listing_cases() {
    std::string many;
    for (int i = 0; i < 10000; ++i) {
        many += zip_entry;
    }
    // Without a footer, the end of the input has to end the list: three entries still give "3 ads
    // removed". A cut header gives no ads at all. The 10000-character line is logged in pieces, so
    // its case names no total. A last line of 30 characters without a line end is logged whole,
    // with the line end added. The binary entry starts with a NUL but still counts as one ad.
    return {
        {"never_ends", zip_header + zip_entry + zip_entry + zip_entry,
         "<*> 3 ads removed\r\n \r\n"},
        {"ten_thousand_entries_never_end", zip_header + many, "<*> 10000 ads removed\r\n"},
        {"only_a_header", zip_header, "(*) No ads were removed\r\n"},
        {"only_half_a_header", zip_header.substr(0, 20), "(*) No ads were removed\r\n"},
        {"ten_thousand_characters", zip_header + std::string(10000, 'L') + "\r\n" + zip_footer,
         " ads removed\r\n \r\n"},
        {"last_line_without_end", zip_header + zip_entry.substr(0, 30),
         "<-> " + zip_entry.substr(0, 30) + "\r\n"},
        {"binary_entry", zip_header + std::string("\0\xff\x1b[2J\r\n", 8) + zip_footer,
         "<*> 1 ad removed\r\n \r\n"},
    };
}

class BadListing : public BadFiles, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(BadListing, IsReadToItsEndAndNoFurther) {
    const ListingCase& c = GetParam();
    // Kept in a file for the script to print, since a shell script can't carry NUL bytes in its
    // own text.
    write_file(board.path("listing.txt"), c.listing);
    // Only -vb prints the listing; for other calls the script's added commands do nothing.
    kro_test::write_fake_tool(board.tools(), "PKZIP", board.tool_record(), 0,
                              "if [ \"$1\" = -vb ]; then cat " +
                                  kro_test::shell_quote(board.path("listing.txt")) + "; fi");

    const kro_test::RunResult result = run_game();

    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string log = board.log();
    // The failure message is cut to 2000 characters because some logs here have thousands of
    // lines.
    EXPECT_NE(log.find(c.in_log), std::string::npos) << log.substr(0, 2000);
    // A line of any length reaches the log as pieces of an entry's width.
    for (size_t at = log.find("<-> "); at != std::string::npos; at = log.find("<-> ", at + 1)) {
        // 4 for the mark, at most 60 of the entry and 1 for the carriage return before the
        // newline.
        EXPECT_LE(log.find('\n', at) - at, 4u + 60u + 1u) << log.substr(at, 100);
    }
    EXPECT_EQ(entries(board.path("WORK")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Listings, BadListing, ::testing::ValuesIn(listing_cases()),
                         [](const auto& info) { return info.param.label; });

TEST_F(BadFiles, ArjListingThatNeverEnds) {
    // Not a real archive, which doesn't matter as the fake ARJ never looks inside.
    write_file(hostile.upload_dir() + "/GAME.ARJ", "an upload");
    // printf repeats its format for each argument, giving three lines: the titles, the rule and
    // one entry. No closing line follows, so the reader has to stop at the end of the output.
    kro_test::write_fake_tool(board.tools(), "ARJ", board.tool_record(), 0,
                              "if [ \"$1\" = l ]; then printf '%s\\r\\n' 'Filename       Original "
                              "Compressed Ratio DateTime modified Attributes/GUA BPMGS' "
                              "'------------ ---------- ---------- ----- ----------------- "
                              "-------------- -----' 'BBS-AD.TXT          120        120 1.000 "
                              "26-12-21 01:00:00 B32 ---W  +1'; fi");
    const kro_test::RunResult result = hostile.run({"C:\\UP\\GAME.ARJ"});
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(board.log().find("(*) Ad Removal\r\n"), std::string::npos) << board.log();
    EXPECT_EQ(entries(board.path("WORK")), std::vector<std::string>{});
}

// ---- the sysop log ----

// Makes a file unwritable even for root: the immutable flag where the
// file system has it, else the mode. False when neither holds.
bool make_unwritable(const std::string& path, unsigned mode = 0444) {
    ::chmod(path.c_str(), mode);
    // For an ordinary user the mode is enough, but root passes over permission bits and needs the
    // flag.
    if (::geteuid() != 0) {
        return true;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    // Each step runs only if the one before worked. The flags are read first and written back with
    // one bit added, so the file's other flags survive.
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) {
        ::close(fd);
    }
    return done;
}

void make_writable(const std::string& path, unsigned mode = 0644) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    // The flag must go before the mode is restored, since an immutable file refuses chmod even
    // from root.
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::chmod(path.c_str(), mode);
}

TEST_F(BadFiles, ReadOnlySysopLogLeavesTheRunAndTheLogAlone) {
    write_file(board.sysop_log(), "yesterday's log\r\n");
    // As root on a file system without the flag, the log would stay writable and the test would
    // prove nothing.
    if (!make_unwritable(board.sysop_log())) {
        GTEST_SKIP() << "no way to make a file unwritable here";
    }
    const kro_test::RunResult result = run_game();
    // Comes before the checks, so that a failed one can't leave behind a file that the clean-up is
    // unable to delete.
    make_writable(board.sysop_log());
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(board.log(), "yesterday's log\r\n");
    // The caller still sees the run complete; only the log goes without its report.
    EXPECT_NE(result.caller.find("Completed"), std::string::npos);
}

TEST_F(BadFiles, SysopLogThatIsADirectory) {
    // A directory under the log's name makes opening it for writing fail, even for root.
    kro_test::make_directory(board.sysop_log());
    const kro_test::RunResult result = run_game();
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(entries(board.sysop_log()), std::vector<std::string>{});
}

TEST_F(BadFiles, SysopLogInAMissingDirectory) {
    kro_test::SessionLines session;
    session.line(17) = "C:\\NOLOG\\";
    board.write_session(session);
    const kro_test::RunResult result = run_game();
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_FALSE(file_exists(board.path("NOLOG")));
    EXPECT_NE(result.caller.find("Completed"), std::string::npos);
}

// Another program holds the log locked for as long as it likes: the run
// waits a moment, then writes its report all the same.
TEST_F(BadFiles, SysopLogLockedByAnotherProgram) {
    // A run with the log free supplies the text that the blocked run has to produce.
    const kro_test::RunResult free_run = run_game();
    ASSERT_EQ(free_run.exit_status, 0) << free_run.err;
    const std::string report = board.log();
    write_file(board.sysop_log(), "held\r\n");
    // Close-on-exec keeps the started program from inheriting this descriptor, so the lock stays
    // with the test alone.
    const int held = ::open(board.sysop_log().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // LOCK_NB turns an unexpected existing lock into a failure instead of a hang.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const kro_test::RunResult result = hostile.run({"C:\\UP\\GAME.ZIP"}, {}, 20);
    ::close(held);
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0);
    // Equality shows that the report was added once, in full and after the old text. It depends on
    // two runs over the same upload writing identical reports.
    EXPECT_EQ(board.log(), "held\r\n" + report);
}

// ---- the executable with the settings record ----

TEST_F(BadFiles, ExecutableShorterThanTheRecord) {
    // The program runs from a copy in BIN, so the 100-byte KRO-SCAN.EXE is only a file it opens
    // for its record.
    const std::string program = board.path("BIN");
    kro_test::make_directory(program);
    kro_test::copy_file(KROSCAN_BINARY, program + "/kro-scan");
    write_file(board.path("KRO-SCAN.EXE"), std::string(100, 'M'), 0755);
    const kro_test::RunResult result =
        hostile.run({"C:\\UP\\GAME.ZIP"}, {}, 60, -1, program + "/kro-scan");
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 6);
    EXPECT_NE(board.log().find("Error with KRO-SCAN.EXE - Contact author - #1191"),
              std::string::npos)
        << board.log();
    // The short file must not be filled up or rewritten on the way to the error.
    EXPECT_EQ(read_file(board.path("KRO-SCAN.EXE")), std::string(100, 'M'));
}

TEST_F(BadFiles, ReadOnlyExecutableWithItsRecord) {
    const std::string program = board.path("KRO-SCAN.EXE");
    const std::string before = read_file(program);
    // 0555 takes away writing but keeps the file executable, so the run can still start.
    if (!make_unwritable(program, 0555)) {
        GTEST_SKIP() << "no way to make a file unwritable here";
    }
    const kro_test::RunResult result = run_game();
    make_writable(program, 0755);
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 0) << board.log();
    // A run needs only to read its record: it succeeds and leaves every byte as it was.
    EXPECT_EQ(read_file(program), before);
}

TEST_F(BadFiles, ExecutableHeldByAnotherNodePastTheRetries) {
    const int held = ::open(board.path("KRO-SCAN.EXE").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // Held until the run is over, so every retry of the open is refused and the budget runs out.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const kro_test::RunResult result = run_game();
    ::close(held);
    expect_no_crash(result);
    EXPECT_EQ(result.exit_status, 6);
    // The number is left open at its end, so any message beginning with 119 matches, unlike the
    // exact 1191 for the short file.
    EXPECT_NE(board.log().find("Error with KRO-SCAN.EXE - Contact author - #119"),
              std::string::npos)
        << board.log();
    // The run gives up before it has made its work directory, so there is nothing to clear away.
    EXPECT_FALSE(file_exists(board.path("WORK")));
}

} // namespace
} // namespace hostile
