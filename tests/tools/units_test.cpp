// The adapters' own readers and writers, checked directly.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_harness.h"
#include "tools/adapters.h"
#include "tools/arc_archive.h"
#include "tools/clam_setup.h"
#include "tools/lsar_listing.h"
#include "tools/lzh_archive.h"
#include "tools/name_list.h"
#include "tools/safe_extract.h"
#include "tools/tool_runner.h"
#include "tools/zip_listing.h"
#include "tools/zoo_archive.h"

namespace {

using tool_test::StoredMember;

// The blank line, the line of spaces and the closing 0x1a, the DOS end-of-file mark, must not
// become names, which leaves three.
TEST(NameList, ReadsCrLfAndLfAndMatchesWithoutCase) {
    std::vector<std::string> names =
        tools::split_name_list("ad1.txt\r\nREADME.TXT\n\r\n  \nlast\x1a");
    ASSERT_EQ(names.size(), 3U);
    EXPECT_EQ(names[0], "ad1.txt");
    EXPECT_EQ(names[1], "README.TXT");
    EXPECT_EQ(names[2], "last");
    EXPECT_TRUE(tools::member_named(names, "AD1.TXT"));
    // A listed name without a directory matches the last part of a member's path, after either
    // kind of slash. It has to match that part whole, so readme.txt.bak stays out.
    EXPECT_TRUE(tools::member_named(names, "sub/ReadMe.txt"));
    EXPECT_TRUE(tools::member_named(names, "sub\\readme.TXT"));
    EXPECT_FALSE(tools::member_named(names, "readme.txt.bak"));
}

TEST(NameList, DosWildcardsAndDirectories) {
    EXPECT_TRUE(tools::wildcard_match("*.ad", "BBS.AD"));
    EXPECT_TRUE(tools::wildcard_match("B?S.*", "bbs.txt"));
    // A question mark stands for exactly one character: B?S fits bbs, but bbbs has one letter too
    // many.
    EXPECT_FALSE(tools::wildcard_match("B?S.*", "bbbs.txt"));
    // Once the list entry names a directory, the member must have it too; case and the kind of
    // slash still do not matter.
    std::vector<std::string> with_dir = {"ads\\bbs.txt"};
    EXPECT_TRUE(tools::member_named(with_dir, "ADS/BBS.TXT"));
    EXPECT_FALSE(tools::member_named(with_dir, "BBS.TXT"));
}

// What remains is the part after the last slash, backslash or drive colon, without leading dots.
// If nothing is left the name becomes MEMBER, so the result is never empty or a directory
// reference, and a control character becomes an underscore.
TEST(PlainName, KeepsOnlyAPlainFileName) {
    EXPECT_EQ(tools::plain_name("../../x"), "x");
    EXPECT_EQ(tools::plain_name("..\\..\\x"), "x");
    EXPECT_EQ(tools::plain_name("/abs/x"), "x");
    EXPECT_EQ(tools::plain_name("C:EVIL.EXE"), "EVIL.EXE");
    EXPECT_EQ(tools::plain_name(".."), "MEMBER");
    EXPECT_EQ(tools::plain_name("a/"), "MEMBER");
    EXPECT_EQ(tools::plain_name(".hidden"), "hidden");
    EXPECT_EQ(tools::plain_name("a\nb"), "a_b");
    // Only an extension: the kind stays visible to the nested search.
    EXPECT_EQ(tools::plain_name(".ZOO"), "MEMBER.ZOO");
    EXPECT_EQ(tools::plain_name("sub/..arj"), "MEMBER.arj");
}

// The parameter is the header level the archive is written with.
class LzhLevels : public ::testing::TestWithParam<int> {};

TEST_P(LzhLevels, ReadsNamesAndCutsMembersKeepingTheOthersByteForByte) {
    int level = GetParam();
    // The third member carries a method of its own, so the reader and the cutter also meet one
    // that differs from the writer's default.
    std::vector<StoredMember> members = {
        {"GAME.EXE", "game bytes"}, {"ADS\\BBS.AD", "advert"}, {"README.TXT", "read me", "-lh5-"}};
    std::string archive = tool_test::lzh_archive(members, level);
    ASSERT_TRUE(tools::is_lzh(archive));
    std::vector<tools::LzhMember> read;
    ASSERT_EQ(tools::read_lzh_members(archive, read), 0);
    ASSERT_EQ(read.size(), 3U);
    EXPECT_EQ(read[0].name, "GAME.EXE");
    // The backslash stored in the header comes back as a forward slash.
    EXPECT_EQ(read[1].name, "ADS/BBS.AD");
    EXPECT_EQ(read[2].level, level);

    // One flag for each member read, in the same order; true removes it. The expected result is an
    // archive written afresh from the first and third members, so headers, data and the end must
    // all agree.
    std::string cut = tools::cut_members(archive, read, {false, true, false});
    std::vector<StoredMember> kept = {members[0], members[2]};
    EXPECT_EQ(cut, tool_test::lzh_archive(kept, level));
}

INSTANTIATE_TEST_SUITE_P(Levels, LzhLevels, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

TEST(Lzh, RefusesWhatIsNoLzhAndACutArchive) {
    EXPECT_FALSE(tools::is_lzh("PK\x03\x04 not lzh at all, just some bytes here"));
    EXPECT_FALSE(tools::is_lzh(""));
    std::string archive = tool_test::lzh_archive({{"A.TXT", "0123456789"}}, 1);
    std::vector<tools::LzhMember> read;
    // Five bytes are missing from the end, and the reader must report -1 instead of accepting the
    // archive as complete.
    EXPECT_EQ(tools::read_lzh_members(archive.substr(0, archive.size() - 5), read), -1);
    std::string damaged = archive;
    damaged[1] = static_cast<char>(damaged[1] + 1); // header checksum
    EXPECT_FALSE(tools::is_lzh(damaged));
}

TEST(Zoo, SignatureDecides) {
    std::string archive = tool_test::zoo_archive({{"A.TXT", "x"}});
    EXPECT_TRUE(tools::is_zoo(archive));
    std::string wrong = archive;
    // Byte 21 lies beyond the 18 bytes of text used in the last check, so the readable text alone
    // does not make a Zoo archive.
    wrong[21] = 0;
    EXPECT_FALSE(tools::is_zoo(wrong));
    EXPECT_FALSE(tools::is_zoo("ZOO 2.10 Archive.\x1a"));
}

// Each header takes 2 + 13 + 4 + 6 + 4 = 29 bytes and is followed by 3 bytes of data, so the
// second one starts at offset 32. The reader finds it only by adding the compressed size to the
// header length.
TEST(Arc, RecognisedByContentAndNamesRead) {
    std::string archive;
    for (const char* name : {"GAME.EXE", "BBS.AD"}) {
        std::string header = "\x1a\x02";
        std::string field = name;
        // The name field has a fixed width of 13 bytes, filled up with zeros.
        field.resize(13, '\0');
        header += field;
        // The length is given because the zero bytes would otherwise end the string after its
        // first byte.
        header += std::string("\x03\x00\x00\x00", 4); // compressed size 3
        header += std::string(6, '\0');               // date, time, CRC
        header += std::string("\x03\x00\x00\x00", 4); // original size
        archive += header + "abc";
    }
    // A marker followed by a zero method ends the archive.
    archive += std::string("\x1a\x00", 2);
    EXPECT_TRUE(tools::is_arc(archive));
    std::vector<std::string> names;
    ASSERT_EQ(tools::read_arc_names(archive, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"GAME.EXE", "BBS.AD"}));
    // The marker and a plausible method are not enough when the rest of the header is absent.
    EXPECT_FALSE(tools::is_arc("\x1a\x02\x01\x02"));
    EXPECT_FALSE(tools::is_arc("-lh0- nope"));
}

TEST(LsarJson, ReadsIndexesNamesAndKinds) {
    // In a raw string the backslashes reach the parser as JSON escapes, so the first name decodes
    // to ..\..\x and is kept that way, not reduced to a plain name. The kinds are given once as
    // the number 1 and once as true, and both must count. The nested object and the keys around
    // the list have to be skipped without upsetting the entries.
    const char* json = R"({"lsarFormatVersion": 2, "lsarContents": [
      {"XADIndex": 0, "XADFileName": "..\\..\\x", "XADFileSize": 3},
      {"XADIndex": 1, "XADFileName": "dir", "XADIsDirectory": 1, "Nested": {"a": [1, 2]}},
      {"XADIndex": 2, "XADFileName": "caf\u00e9", "XADIsLink": true}
    ], "lsarFormatName": "Zoo"})";
    std::vector<tools::LsarEntry> entries;
    ASSERT_EQ(tools::parse_lsar_json(json, entries), 0);
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].name, "..\\..\\x");
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_TRUE(entries[1].directory);
    // The escape for e with an acute accent becomes its two UTF-8 bytes.
    EXPECT_EQ(entries[2].name, "caf\xc3\xa9");
    EXPECT_TRUE(entries[2].link);
    EXPECT_EQ(tools::parse_lsar_json("not json", entries), -1);
}

TEST(ZipListing, FramesTheEntriesWithTheLinesTheSystemLooksFor) {
    std::string zipinfo =
        "Archive:  x.zip\n"
        "Zip file size: 333 bytes, number of entries: 2\n"
        "-rw-r--r--  3.0 unx     1000 tx      400 defN 20261222.011525 BBS.AD\n"
        "-rw-r--r--  3.0 unx        6 tx        6 stor 19950102.030405 a b/C.TXT\n"
        "2 files, 1006 bytes uncompressed, 406 bytes compressed:  59.6%\n";
    // Only the two member lines become entries; the heading and the totals are left out. The
    // second name holds a space, so the name has to run to the end of the line.
    std::vector<tools::ZipMember> members = tools::parse_zipinfo(zipinfo);
    ASSERT_EQ(members.size(), 2U);
    EXPECT_EQ(members[1].name, "a b/C.TXT");
    std::string listing = tools::brief_listing(members);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find("\r\n", start);
        lines.push_back(listing.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[0].substr(0, 51), " Length  Method   Size  Ratio   Date    Time   Name");
    // 400 of 1000 bytes remain, which is a saving of 60%. The date 20261222.011525 turns into
    // month, day and two-digit year, and the seconds are dropped.
    EXPECT_EQ(lines[2], "   1000  DeflatN   400    60%  12-22-26  01:15 BBS.AD");
    EXPECT_EQ(lines[3], "      6  Stored      6     0%  01-02-95  03:04 a b/C.TXT");
    // Names must begin in the column where the heading has its Name.
    EXPECT_EQ(lines[2].find("BBS.AD"), lines[0].find("Name"));
    EXPECT_EQ(lines[4].substr(0, 40), " ------          ------  ---            ");
}

// Both settings have to be on, and yes and true are equally good. A commented line does not count,
// and a later no overrides an earlier yes.
TEST(ClamdConfig, DaemonOnlyWhenItAlertsLikeClamscan) {
    EXPECT_TRUE(tools::clamd_config_alerts("AlertEncrypted yes\nAlertExceedsMax true\n"));
    EXPECT_FALSE(tools::clamd_config_alerts("AlertEncrypted yes\n"));
    EXPECT_FALSE(tools::clamd_config_alerts("#AlertEncrypted yes\nAlertExceedsMax yes\n"));
    EXPECT_FALSE(tools::clamd_config_alerts("AlertEncrypted yes\nAlertExceedsMax yes\n"
                                            "AlertEncrypted no\n"));
    EXPECT_EQ(tools::clamd_socket("LocalSocket /run/clamav/clamd.ctl\n"), "/run/clamav/clamd.ctl");
    EXPECT_FALSE(tools::socket_reachable("/nonexistent/clamd.ctl"));
}

} // namespace

namespace {

// The time limit is the adapter's whole budget: a tool that outlasts it is
// stopped, and the archivers then answer 255.
TEST(ToolRunner, AToolPastTheLimitIsStopped) {
    // One second against a sleep of thirty, so only the limit can end the tool this early.
    ASSERT_EQ(setenv("KROSCAN_TOOL_TIMEOUT", "1", 1), 0);
    tools::start_time_limit();
    tools::ToolRun run = tools::run_tool("/bin/sleep", {"30"});
    unsetenv("KROSCAN_TOOL_TIMEOUT");
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(tools::archiver_code(run), 255);
    // The variable is gone by now, so this starts a fresh budget and the spent second does not
    // carry over into later tests.
    tools::start_time_limit();
}

TEST(ToolRunner, ExitCodesAndCapturePassThrough) {
    tools::start_time_limit();
    std::string out;
    tools::ToolRun run = tools::run_tool_capture("/bin/echo", {"hello"}, out);
    EXPECT_TRUE(tools::run_ok(run));
    EXPECT_EQ(out, "hello\n");
    // A tool that ran keeps its own exit code, here 1, while one that could not be started gives
    // 255. That lets a caller tell a tool's failure from the lack of the tool.
    EXPECT_EQ(tools::archiver_code(tools::run_tool("/bin/false", {})), 1);
    tools::ToolRun missing = tools::run_tool("/nonexistent/tool", {});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(tools::archiver_code(missing), 255);
}

} // namespace

namespace {

// The size cap holds while the tool writes, not only afterwards: the file
// stops at the cap, the tool is stopped, and this process's own limit is
// what it was before.
TEST(ToolRunner, AFilePastTheSizeCapStopsTheTool) {
    kro_test::TempDir dir("kro-cap");
    const std::string path = dir / "OUT.DAT";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Taken before the run and compared afterwards, both the soft and the hard value, because a
    // limit left behind would cut short files written by later tests.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    tools::ToolIo io;
    io.stdout_fd = fd;
    io.max_file_bytes = 4096;
    tools::start_time_limit();
    // The tool is asked for 1000000 bytes, far more than the cap of 4096, so it cannot finish on
    // its own.
    tools::ToolRun run = tools::run_tool("/usr/bin/head", {"-c", "1000000", "/dev/zero"}, io);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    close(fd);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.size_limited);
    // The code must not be 0, or a truncated file would pass for a complete one.
    EXPECT_NE(tools::archiver_code(run), 0);
    EXPECT_EQ(info.st_size, 4096);
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
}

} // namespace

namespace {

// Answers true on the first two looks and false on the third. The count lives with the caller,
// reached through the context pointer.
bool third_look_stops(void* context) {
    int& looks = *static_cast<int*>(context);
    return ++looks < 3;
}

// The watch over a running tool: when it answers false the tool is stopped
// then, long before it would have ended, and the archivers answer 255.
TEST(ToolRunner, AToolIsStoppedWhenItsWatchSaysSo) {
    int looks = 0;
    tools::ToolIo io;
    io.keep_going = third_look_stops;
    io.keep_going_context = &looks;
    tools::start_time_limit();
    tools::ToolRun run = tools::run_tool("/bin/sleep", {"30"}, io);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.stopped);
    // Being stopped by the watch and running out of time are reported apart, though both end as
    // 255.
    EXPECT_FALSE(run.timed_out);
    // Exactly three looks: once the watch has said no, it is not asked again.
    EXPECT_EQ(looks, 3);
    EXPECT_EQ(tools::archiver_code(run), 255);
}

} // namespace

namespace {

// Copies BIG.ZIP into WORK under a file size limit far below its size,
// as a full disk would stop it; exits 0 when the copy failed and left
// nothing behind.
[[noreturn]] void copy_past_the_disk(const kro_test::TempDir& dir) {
    // By default this signal would kill the process at the limit. Ignored, it lets the write fail
    // with an error, so the copy can clean up after itself.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small{};
    small.rlim_cur = 4096;
    // Lowering the hard limit cannot be undone without privilege, so this belongs in a process
    // that ends right after.
    small.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const int kept = tools::keep_archive_copy(dir / "BIG.ZIP", dir / "WORK");
    // _exit leaves without running exit handlers, which belong to the test process this one was
    // started from.
    _exit(kept == -1 && tool_test::entries_of(dir / "WORK").empty() ? 0 : 1);
}

// A copy of the archive that cannot be written whole is not left behind
// as if it were one.
TEST(KeepArchiveCopy, ACopyCutShortIsRemoved) {
    kro_test::TempDir dir("kro-copy");
    kro_test::make_directory(dir / "WORK");
    // 64 KiB is sixteen times the limit of 4096 bytes, so the copy breaks off partway.
    kro_test::write_file(dir / "BIG.ZIP", std::string(64U << 10, 'z'));
    // The function runs in a child process, so the ignored signal and the lowered limit do not
    // reach the other tests.
    EXPECT_EXIT(copy_past_the_disk(dir), ::testing::ExitedWithCode(0), "");
}

} // namespace
