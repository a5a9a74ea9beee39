#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/shared_open_internal.h"
#include "output/report_log.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "session/session_file.h"
#include "session/settings_record.h"
#include "tests/support/program_runner.h"
#include "tests/support/session_test_support.h"

namespace {

using session_test::ChildRun;
using session_test::ConsoleToFile;
using session_test::file_exists;
using session_test::read_file;
using session_test::run_in_dir;
using session_test::TempDir;
using session_test::write_file;

const std::string marker = "\xF9\xFA\xF9\xFA";
// Logged when the executable cannot be opened, be it missing or locked by another node; the 1191
// text below belongs to one too short to hold a record. The tests compare the whole log with these
// strings, so an additional message would fail them too.
const std::string msg_1194 = "Error with KRO-SCAN.EXE - Contact author - #1194";
const std::string msg_1191 = "Error with KRO-SCAN.EXE - Contact author - #1191";
const std::string msg_too_long = "Error with KRO-SCAN.EXE - work directory name too long";
const std::string msg_not_installed =
    "Error with KRO-SCAN.EXE - no settings record; run the install step to write it";

// The bytes of a program image in front of the record.
std::string program_image(size_t size) {
    std::string image(size, '\0');
    // The values run 3, 10, 17 and so on; index 35 gives 248 and index 36 wraps to 4. The pattern
    // repeats after 251 bytes, not 256, so data moved by one record length shows up in a
    // comparison. Neighbours differ by 7 modulo 251, so the marker, whose bytes differ by 1,
    // cannot occur in the filler.
    for (size_t i = 0; i < size; ++i) {
        image[i] = static_cast<char>((i * 7 + 3) % 251);
    }
    return image;
}

// The scrambling written out by hand: a byte equal to its key character
// stays, every other one is XORed with it.
std::string scrambled(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        // The key starts over after 15 characters, so byte 15 is paired with key character 0
        // again.
        char key = scramble_key[i % 15];
        // XOR of two equal bytes would give zero and cut the stored string short. Leaving such a
        // byte alone stays reversible: a nonzero byte that was XORed cannot come out equal to its
        // key character, so a second pass can tell the two cases apart.
        if (out[i] != key) {
            out[i] = static_cast<char>(out[i] ^ key);
        }
    }
    return out;
}

// A 256-byte record holding `base` (at most 80 characters) and, when asked,
// junk in the reserved bytes.
std::string record_with(const std::string& base, bool junk_reserved = false) {
    // Layout: marker at 0 to 3, reserved bytes at 4 to 56, name field at 57 to 136, reserved bytes
    // at 137 to 255.
    std::string record(256, junk_reserved ? 'J' : '\0');
    record.replace(0, 4, marker);
    // Clears the whole name field first, so that a base shorter than 80 characters is followed by
    // zeros even when the record was filled with junk.
    record.replace(57, 80, std::string(80, '\0'));
    std::string stored = scrambled(base);
    record.replace(57, stored.size(), stored);
    return record;
}

std::string default_record() {
    return record_with("WORK");
}

// Gives each test its own directory and fresh global state. Paths come in two forms: the host form
// for the test's own file access, and the DOS form for paths handed to the code under test.
class SettingsRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_session_info();
        reset_report_log();
        reset_settings_record();
        // The log path is set after the reset so that it is the value the test runs with. The
        // length check comes first because snprintf would silently cut a long path and messages
        // would go to another file.
        std::string log = dir.dos("SYSOP.LOG");
        ASSERT_LT(log.size(), sizeof session_info.log_path);
        std::snprintf(session_info.log_path, sizeof session_info.log_path, "%s", log.c_str());
    }
    void TearDown() override {
        reset_settings_record();
        reset_report_log();
        reset_session_info();
    }

    std::string exe() const { return dir.host("KRO-SCAN.EXE"); }
    std::string log_text() const { return read_file(dir.host("SYSOP.LOG")); }

    // prepare_work_dir in a child inside the test directory.
    ChildRun prepare(int16_t instance) {
        // The child's globals are lost when it ends, so the name is handed back as text. If
        // prepare_work_dir ends the process instead, the lambda does not return and the text stays
        // empty.
        return run_in_dir(dir.host(), [instance] {
            prepare_work_dir(instance);
            return std::string(work_dir);
        });
    }

    // Must be declared before console, which is constructed from it; members are built in
    // declaration order and destroyed in reverse, so the directory outlives the redirection.
    TempDir dir;
    ConsoleToFile console{dir};
};

TEST_F(SettingsRecordTest, KeyIsFifteenCharactersWithoutZero) {
    EXPECT_EQ(std::strlen(scramble_key), 15u);
    EXPECT_STREQ(settings_file_name, "KRO-SCAN.EXE");
}

TEST_F(SettingsRecordTest, ScrambleKeepsLengthAndUndoesItself) {
    // Long enough for the key to start over; the first bytes equal their
    // key characters and stay as they are.
    std::string text = std::string(scramble_key, 3) + "WORK directory base name";
    // Room for a full 80-character field and its terminating zero.
    char field[81] = {};
    std::memcpy(field, text.data(), text.size());
    // The field is changed in place and the same pointer comes back, which lets the later checks
    // use the call itself as a string.
    EXPECT_EQ(scramble_field(field, scramble_key), field);
    EXPECT_EQ(std::string(field), scrambled(text));
    EXPECT_EQ(std::strlen(field), text.size());
    EXPECT_EQ(std::memcmp(field, scramble_key, 3), 0);
    EXPECT_EQ(std::string(scramble_field(field, scramble_key)), text);

    char empty[1] = {};
    EXPECT_STREQ(scramble_field(empty, scramble_key), "");
}

TEST_F(SettingsRecordTest, FirstRunAppendsARecordAndMakesTheDirectory) {
    std::string image = program_image(1000);
    write_file(exe(), image);
    ChildRun run = prepare(0);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.text, "WORK");

    std::string after = read_file(exe());
    ASSERT_EQ(after.size(), image.size() + 256);
    EXPECT_EQ(after.substr(0, image.size()), image);
    // The appended part is checked piece by piece here: marker, 53 zero bytes, the scrambled name
    // at 57, then zeros from 61 to the end.
    std::string record = after.substr(image.size());
    EXPECT_EQ(record.substr(0, 4), marker);
    EXPECT_EQ(record.substr(4, 53), std::string(53, '\0'));
    EXPECT_EQ(record.substr(57, 4), scrambled("WORK"));
    // Guards the check above: if scrambling left the text as it was, comparing with scrambled()
    // alone would not notice.
    EXPECT_NE(record.substr(57, 4), "WORK");
    EXPECT_EQ(record.substr(61), std::string(195, '\0'));
    EXPECT_TRUE(std::filesystem::is_directory(dir.host("WORK")));
    EXPECT_EQ(log_text(), "");
}

TEST_F(SettingsRecordTest, FirstRunOfANumberedInstance) {
    write_file(exe(), program_image(300));
    ChildRun run = prepare(3);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.text, "WORK3");
    EXPECT_TRUE(std::filesystem::is_directory(dir.host("WORK3")));
    // The instance number belongs to the directory name, not to the record: instance 3 works in
    // WORK3, yet the stored base is plain WORK, which other instances can share.
    EXPECT_EQ(read_file(exe()).substr(300), default_record());
}

TEST_F(SettingsRecordTest, EnsureTellsWhetherItCreatedTheRecord) {
    write_file(exe(), program_image(512));
    ChildRun run = run_in_dir(dir.host(), [] {
        // Spells the two results as letters: "c" for a record created by the call, "f" for one
        // found. The second call must see what the first one wrote, giving "cf" and a single added
        // record.
        std::string told;
        told += ensure_settings_record() ? 'c' : 'f';
        told += ensure_settings_record() ? 'c' : 'f';
        return told;
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.text, "cf");
    EXPECT_EQ(read_file(exe()).size(), 512u + 256u);
    EXPECT_EQ(read_file(exe()).substr(512), default_record());
}

TEST_F(SettingsRecordTest, SecondRunLeavesTheFileUnchanged) {
    write_file(exe(), program_image(1000));
    ASSERT_EQ(prepare(0).status, 0);
    std::string first = read_file(exe());
    ChildRun run = prepare(0);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.text, "WORK");
    EXPECT_EQ(read_file(exe()), first);
}

TEST_F(SettingsRecordTest, ForeignDataBehindAnOldRecordGetsANewOne) {
    // A record counts only when it fills the last 256 bytes. This file is 700 + 256 + 100 = 1056
    // bytes long, so the last 256 start at 800, inside the old record and past its marker. The new
    // record goes to offset 1056 and the old bytes stay.
    std::string before = program_image(700) + record_with("OLD") + std::string(100, 'x');
    write_file(exe(), before);
    ChildRun run = prepare(0);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.text, "WORK");
    std::string after = read_file(exe());
    ASSERT_EQ(after.size(), before.size() + 256);
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size()), default_record());
}

TEST_F(SettingsRecordTest, AFileThatIsOnlyARecordIsRead) {
    // The smallest file that can hold a record: it starts at offset 0 with no program bytes in
    // front.
    write_file(exe(), record_with("SCAN"));
    ChildRun run = prepare(0);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.text, "SCAN");
    EXPECT_EQ(read_file(exe()), record_with("SCAN"));
}

TEST_F(SettingsRecordTest, WriteSettingsRecordPutsTheDefaultOverTheRecord) {
    std::string image = program_image(400);
    // The junk in the reserved bytes shows that the whole record is replaced, not just its name.
    // The file keeps its length of 400 + 256 bytes.
    write_file(exe(), image + record_with("OLD", true));
    ChildRun run = run_in_dir(dir.host(), [] {
        write_settings_record();
        return std::string();
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(read_file(exe()), image + default_record());
}

// A base name stored in the record, the instance number, and what becomes
// of them.
struct BaseCase {
    // Becomes part of the test name, so it must consist of letters, digits or underscores.
    const char* name;
    std::string base;
    int16_t instance;
    std::string expected;
};

class SettingsBaseNames : public SettingsRecordTest,
                          public ::testing::WithParamInterface<BaseCase> {};

TEST_P(SettingsBaseNames, FormTheWorkDirectory) {
    const BaseCase& c = GetParam();
    std::string before = program_image(600) + record_with(c.base);
    write_file(exe(), before);
    ChildRun run = run_in_dir(dir.host(), [&c] {
        // The child does the directory check itself, since work_dir is relative to its current
        // directory. The "|" separates the name from the outcome.
        prepare_work_dir(c.instance);
        // The directory is made where the name says.
        return std::string(work_dir) + (dos::access(work_dir, 0) == 0 ? "|made" : "|none");
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.text.substr(0, run.text.find('|')), c.expected);
    // Names longer than the eight characters of a DOS file name are checked for their spelling
    // only, not for a directory.
    if (c.expected.size() <= 8) {
        EXPECT_EQ(run.text.substr(run.text.find('|')), "|made");
    }
    EXPECT_EQ(read_file(exe()), before);
    EXPECT_EQ(log_text(), "");
}

// Instances up to 1, negative ones included, use the base as it is; from 2 on the number is
// appended. The result may have 80 characters at most: 78 plus "12" just fits, and 80 with
// instance 1 fits because nothing is appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsBaseNames,
    ::testing::Values(
        BaseCase{"EmptyFieldIsWork", "", 0, "WORK"}, BaseCase{"InstanceZero", "WORK", 0, "WORK"},
        BaseCase{"InstanceOne", "WORK", 1, "WORK"},
        BaseCase{"NegativeInstance", "WORK", -1, "WORK"},
        BaseCase{"InstanceTwo", "WORK", 2, "WORK2"},
        BaseCase{"InstanceTwelve", "WORK", 12, "WORK12"},
        BaseCase{"OwnBase", "SCANTMP", 3, "SCANTMP3"},
        BaseCase{"LargestInstance", "W", 32767, "W32767"},
        // Bytes equal to their key characters are stored as
        // they are and read back unchanged.
        BaseCase{"KeyEqualBytes", std::string(scramble_key, 6), 0, std::string(scramble_key, 6)},
        BaseCase{"KeyEqualMixed", std::string(scramble_key, 2) + "XY", 0,
                 std::string(scramble_key, 2) + "XY"},
        // An 80-character name fills the field without a zero.
        BaseCase{"EightyCharacters", std::string(80, 'B'), 0, std::string(80, 'B')},
        BaseCase{"EightyCharactersInstanceOne", std::string(80, 'B'), 1, std::string(80, 'B')},
        BaseCase{"JustFitsWithInstance", std::string(78, 'C'), 12, std::string(78, 'C') + "12"}),
    [](const ::testing::TestParamInfo<BaseCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsRecordTest, EightyCharacterBaseIsStoredWithoutTerminator) {
    // The fixture of the case above: the field is full, the reserved bytes
    // behind it are not part of the name even when they are not zero.
    std::string record = record_with(std::string(80, 'B'), true);
    // Index 137 is the first byte behind the field (57 + 80). A zero there would stop a reader
    // that ignores the field length and hide the mistake; the junk makes it visible.
    ASSERT_NE(record[137], '\0');
    write_file(exe(), program_image(10) + record);
    ChildRun run = prepare(0);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.text, std::string(80, 'B'));
}

class SettingsTooLong : public SettingsRecordTest,
                        public ::testing::WithParamInterface<BaseCase> {};

// A name that does not fit is refused rather than shortened, since a cut name could be that of
// another instance. The executable keeps its record, and the expected member of the case is not
// used.
TEST_P(SettingsTooLong, IsRefusedWithStatusSix) {
    const BaseCase& c = GetParam();
    std::string before = program_image(600) + record_with(c.base);
    write_file(exe(), before);
    ChildRun run = prepare(c.instance);
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.text, "");
    EXPECT_EQ(log_text(), msg_too_long);
    EXPECT_EQ(read_file(exe()), before);
}

// Both cases miss the limit by one: 80 + 1 digit and 79 + 2 digits each need 81 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsTooLong,
    ::testing::Values(BaseCase{"EightyPlusTwo", std::string(80, 'B'), 2, ""},
                      BaseCase{"SeventyNinePlusTwelve", std::string(79, 'B'), 12, ""}),
    [](const ::testing::TestParamInfo<BaseCase>& info) { return std::string(info.param.name); });

// Written at the exit of a child that the system ends: what its last
// shared open did.
void save_open_counts() {
    // Order in the file: attempts, waits, releases. The name is relative, so the file lands in the
    // child's directory, where the parent reads it after the child has ended.
    std::string counts = std::to_string(shared_open_counts.attempts) + " " +
                         std::to_string(shared_open_counts.waits) + " " +
                         std::to_string(shared_open_counts.releases);
    write_file("COUNTS.TXT", counts);
}

TEST_F(SettingsRecordTest, MissingExecutableEndsTheRunAtOnce) {
    ChildRun run = run_in_dir(dir.host(), [] {
        // Registered before the call because prepare_work_dir does not return in this case; the
        // handler runs while the process exits and is the way the counters get out of the child.
        std::atexit(save_open_counts);
        prepare_work_dir(0);
        return std::string(work_dir);
    });
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(log_text(), msg_1194);
    // One attempt, no wait and no retry.
    EXPECT_EQ(read_file(dir.host("COUNTS.TXT")), "1 0 0");
    // The failed open must leave nothing behind: neither a work directory nor an empty executable
    // created by the attempt.
    EXPECT_FALSE(file_exists(dir.host("WORK")));
    EXPECT_FALSE(file_exists(exe()));
}

TEST_F(SettingsRecordTest, ExecutableHeldByAnotherNodePastTheBudget) {
    std::string before = program_image(500) + default_record();
    write_file(exe(), before);
    // flock ties the lock to this open file description, so the child's own open of the same file
    // conflicts with it. The descriptor has to stay open until the child has ended, or the lock
    // would be released midway.
    int holder = ::open(exe().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    ChildRun run = run_in_dir(dir.host(), [] {
        std::atexit(save_open_counts);
        prepare_work_dir(0);
        return std::string(work_dir);
    });
    ::close(holder);
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(log_text(), msg_1194);
    // The budget is used up after 101 attempts. The 51 waits and 49 releases add up to 100, one
    // fewer than the attempts.
    EXPECT_EQ(read_file(dir.host("COUNTS.TXT")), "101 51 49");
    EXPECT_EQ(read_file(exe()), before);
}

TEST_F(SettingsRecordTest, ExecutableShorterThanARecord) {
    // 100 bytes cannot hold a 256-byte record. Such a file is reported and left alone, whereas a
    // longer file without a record gets one appended.
    std::string before = program_image(100);
    write_file(exe(), before);
    ChildRun run = prepare(0);
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(log_text(), msg_1191);
    EXPECT_EQ(read_file(exe()), before);
}

TEST_F(SettingsRecordTest, NodesStartingTogetherAppendOneRecord) {
    constexpr int nodes = 4;
    std::string image = program_image(2000);
    write_file(exe(), image);

    // Serves as a starting gate: nothing is written to it, and the children block in read until
    // the last write end is closed.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> children;
    for (int n = 0; n < nodes; ++n) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            ::close(results[0]);
            // The read returns 0 at end of file, so the value of go does not matter. Each child
            // has closed its own copy of the write end above; one left open would keep the gate
            // shut.
            char go = 0;
            ssize_t ignored = ::read(start[0], &go, 1);
            if (::chdir(dir.host().c_str()) != 0) {
                ::_exit(120);
            }
            // Instances 2 to 5, so each node gets a numbered directory that can be told apart in
            // the results.
            prepare_work_dir(static_cast<int16_t>(n + 2));
            std::string line = std::string(work_dir) + "\n";
            // One short write per node: writes this small to a pipe are not mixed with those of
            // other processes, so the lines stay whole. The child then leaves through _exit, which
            // skips the exit handlers and buffered output inherited from the test process.
            ignored = ::write(results[1], line.data(), line.size());
            (void)ignored;
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]); // all nodes go now
    ::close(results[1]);
    std::string lines;
    char buffer[128];
    ssize_t got = 0;
    // Ends when the last child has exited, which works because the parent closed its own write end
    // first. Reading before waiting also means that no child can be stuck on a full pipe.
    while ((got = ::read(results[0], buffer, sizeof buffer)) > 0) {
        lines.append(buffer, static_cast<size_t>(got));
    }
    ::close(results[0]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string after = read_file(exe());
    // Exactly one record for four nodes: whoever comes later must find the record of the first and
    // not append another behind it.
    ASSERT_EQ(after.size(), image.size() + 256);
    EXPECT_EQ(after.substr(image.size()), default_record());
    for (int n = 0; n < nodes; ++n) {
        std::string name = "WORK" + std::to_string(n + 2);
        EXPECT_NE(lines.find(name + "\n"), std::string::npos) << name;
        EXPECT_TRUE(std::filesystem::is_directory(dir.host(name))) << name;
    }
    EXPECT_EQ(log_text(), "");
}

TEST_F(SettingsRecordTest, InstallAppendsARecordOnce) {
    std::string image = program_image(900);
    write_file(exe(), image);
    // Returns 0 both when it appends a record and when one is already there, so the install step
    // can be repeated without the file growing.
    EXPECT_EQ(install_settings_record(dir.dos("KRO-SCAN.EXE").c_str()), 0);
    EXPECT_EQ(read_file(exe()), image + default_record());
    EXPECT_EQ(install_settings_record(dir.dos("KRO-SCAN.EXE").c_str()), 0);
    EXPECT_EQ(read_file(exe()), image + default_record());

    // A record with another base is kept; installing does not put the default back over it.
    write_file(exe(), image + record_with("SCAN"));
    EXPECT_EQ(install_settings_record(dir.dos("KRO-SCAN.EXE").c_str()), 0);
    EXPECT_EQ(read_file(exe()), image + record_with("SCAN"));

    // A missing file gives -1 and must not be created by the attempt.
    EXPECT_EQ(install_settings_record(dir.dos("NOSUCH.EXE").c_str()), -1);
    EXPECT_FALSE(file_exists(dir.host("NOSUCH.EXE")));
}

TEST_F(SettingsRecordTest, InstallRefusesTheRunningProgram) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    // Taken before the call, to show that the refusal comes without a single byte being added to
    // this binary.
    uintmax_t size = std::filesystem::file_size(self);
    char dos_self[dos::host_path_max] = {};
    ASSERT_EQ(dos::dos_form(self.c_str(), dos_self, sizeof dos_self), 0);
    EXPECT_EQ(install_settings_record(dos_self), -1);
    EXPECT_EQ(std::filesystem::file_size(self), size);
}

// The program running from KRO-SCAN.EXE itself: this test binary, copied
// into the directory under that name and started there, runs the helper
// below, which prepares the work directory as the program does at start.
TEST(SettingsRunningProgram, DISABLED_Helper) {
    // The DISABLED_ prefix keeps this out of normal runs. The log path comes through the
    // environment because a newly started program shares no globals with the test that started it.
    const char* log = std::getenv("KROSCAN_TEST_LOG");
    ASSERT_NE(log, nullptr);
    session_test::drop_cached_names_at_exit();
    pc::boot();
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    console::set_output(null_fd, false, false);
    reset_session_info();
    reset_report_log();
    reset_settings_record();
    std::snprintf(session_info.log_path, sizeof session_info.log_path, "%s", log);
    prepare_work_dir(0);
    // Reached only when prepare_work_dir returns, so the presence of RESULT.TXT tells the parent
    // test that the start succeeded.
    write_file("RESULT.TXT", work_dir);
}

class SettingsRunningProgramTest : public SettingsRecordTest {
  protected:
    // Copies this test binary to KRO-SCAN.EXE (a copy, never a link: the
    // build's own binary must not get a record).
    void copy_self() {
        std::error_code error;
        std::filesystem::copy_file("/proc/self/exe", exe(),
                                   std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << error.message();
        ASSERT_EQ(::chmod(exe().c_str(), 0700), 0);
    }

    // Starts KRO-SCAN.EXE in the directory; returns its exit status.
    int run_copy() {
        kro_test::RunSpec spec;
        spec.program = exe();
        // Both arguments are needed: the filter picks the helper alone, and the flag lets it run
        // despite its DISABLED_ name.
        spec.arguments = {"--gtest_filter=SettingsRunningProgram.DISABLED_Helper",
                          "--gtest_also_run_disabled_tests"};
        spec.environment = kro_test::inherited_environment();
        kro_test::merge_environment(spec.environment, {"KROSCAN_TEST_LOG=" + dir.dos("SYSOP.LOG")});
        spec.cwd = dir.host();
        return kro_test::run_program(spec).exit_status;
    }
};

TEST_F(SettingsRunningProgramTest, ReadsARecordTheInstallStepWrote) {
    // The order matters: the record is added to the copy while it is not running, and only then is
    // the copy started.
    copy_self();
    ASSERT_EQ(install_settings_record(dir.dos("KRO-SCAN.EXE").c_str()), 0);
    std::string before = read_file(exe());
    ASSERT_EQ(before.substr(before.size() - 256), default_record());

    EXPECT_EQ(run_copy(), 0);
    EXPECT_EQ(read_file(dir.host("RESULT.TXT")), "WORK");
    EXPECT_TRUE(std::filesystem::is_directory(dir.host("WORK")));
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(read_file(exe()), before);
}

TEST_F(SettingsRunningProgramTest, WithoutARecordTellsTheSysopToInstall) {
    copy_self();
    std::string before = read_file(exe());

    // Status 6 again, but with the message that names the install step instead of a numbered
    // error. The run must stop before making a directory or changing the executable.
    EXPECT_EQ(run_copy(), 6);
    EXPECT_EQ(log_text(), msg_not_installed);
    EXPECT_FALSE(file_exists(dir.host("RESULT.TXT")));
    EXPECT_FALSE(file_exists(dir.host("WORK")));
    EXPECT_EQ(read_file(exe()), before);
}

} // namespace
