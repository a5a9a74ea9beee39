// Uploads built to attack the run: member names that climb out, name
// absolute paths or carry shell characters, links out of the work
// directory, bombs, encryption, deep and self-similar nesting. Every run
// uses the built adapters behind wrappers that record each word they get.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/hostile/hostile_board.h"
#include "tests/support/fake_tool.h"
#include "tests/support/zip_writer.h"

namespace hostile {
namespace {

using kro_test::read_file;
using kro_test::TempDir;
using kro_test::write_file;
using kro_test::zip_archive;
using kro_test::zip_directory_mode;
using kro_test::zip_symlink_mode;
using kro_test::ZipMember;

// What the sysop must see in the end.
enum class Outcome {
    virus_found, // the scanner saw the test virus: the hostile member was scanned
    passed,      // nothing to find, nothing left out
    not_clean,   // anything but a clean pass (bomb, encryption)
};

// Runs a host archiver in `cwd`; fails the test when it does not exit 0.
void archiver(const std::string& cwd, const std::string& program,
              const std::vector<std::string>& args) {
    // The assertion returns from this function only, so a caller carries on after a failed
    // archiver and reads whatever archive there is. The test that invoked the builder checks
    // HasFailure() for that reason before it runs the board.
    kro_test::RunSpec spec;
    spec.program = program;
    spec.arguments = args;
    spec.cwd = cwd;
    // LC_ALL overrides the other locale settings, so how the archiver treats odd bytes in a name
    // does not depend on who runs the tests.
    spec.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    spec.deadline_seconds = 60;
    const kro_test::RunResult result = kro_test::run_program(spec);
    ASSERT_EQ(result.exit_status, 0) << program << ": " << result.out << result.err;
}

// Files of `members` (name, contents) made in a fresh directory and packed
// by the real archiver into `archive` there; returns the archive's bytes.
std::string packed(bool arj, const std::vector<std::pair<std::string, std::string>>& members) {
    TempDir stage("kro-stage");
    std::vector<std::string> args;
    // Both lists put the archive's name before the members, and member names are appended after
    // it. With zip, -X leaves out the extra file attributes; with arj, -y answers its questions so
    // that it cannot wait for input.
    if (arj) {
        args = {"a", "-y", "PACKED.ARJ"};
    } else {
        args = {"-q", "-X", "PACKED.ZIP"};
    }
    // Each name is used twice, as a host file name and as an argument to the archiver. A name that
    // starts with a dash would be read as a switch, and one with a slash needs a directory that is
    // not made here; such cases call zip_archive instead, which takes the names as data.
    for (const auto& [name, bytes] : members) {
        write_file(stage / name, bytes);
        args.push_back(name);
    }
    archiver(stage.path(), arj ? "/usr/bin/arj" : "/usr/bin/zip", args);
    return read_file(stage / (arj ? "PACKED.ARJ" : "PACKED.ZIP"));
}

std::string zipped(const std::vector<std::pair<std::string, std::string>>& members) {
    return packed(false, members);
}
std::string arjed(const std::vector<std::pair<std::string, std::string>>& members) {
    return packed(true, members);
}

// One row of the table behind HostileArchive. The row holds a builder rather than bytes because
// the table is made when the tests are registered, while the upload is packed inside the test that
// uses it, so a failed build is charged to that test.
struct ArchiveCase {
    std::string label;
    const char* upload; // its name in C:\UP
    // Builds the upload's bytes; `outer` is the watched directory.
    std::function<std::string(const std::string& outer)> build;
    Outcome outcome;
    // Counts the archives found inside the upload, not the upload itself: a ZIP holding an ARJ
    // that holds a ZIP gives 2. The default leaves the count unchecked.
    int nested = -1; // nested archives the search must meet (-1: any)
};

// GoogleTest prints a parameter through this operator, so a failure names the case by its label.
std::ostream& operator<<(std::ostream& out, const ArchiveCase& c) {
    return out << c.label;
}

const std::string clean_text = "nothing to see here\r\n";

// The work directory's state directory (the upload's extraction ledger and
// notes), which the DOS directory search never lists.
constexpr char state_directory[] = ".kroscan";

// What the work directory holds, its state directory apart.
std::vector<std::string> work_entries(const std::string& work) {
    // Only the top level is filtered and listed. That is enough for the check that the directory
    // is empty, since anything left deeper down has a parent that shows here.
    std::vector<std::string> names;
    for (const std::string& name : entries(work)) {
        if (name != state_directory) {
            names.push_back(name);
        }
    }
    return names;
}

// Labels become test names, so they must be unique and made of letters, digits and underscores.
// Upload names may repeat, as DEEP.ZIP does, because each test has a board of its own.
std::vector<ArchiveCase> archive_cases() {
    std::vector<ArchiveCase> cases;
    // Names the host stores as they are; each member holds the test virus,
    // so the scan must reach it under whatever name it got.
    const std::pair<const char*, const char*> names[] = {
        {"spaces", "with  two spaces.txt"},
        {"shell", "a<b>c|d;e$(f)`g`&h.txt"},
        {"control", "ctl\x01\x1b[2J\x7f.txt"},
        {"non_ascii", "caf\xc3\xa9\xff\x80.txt"},
        {"long", "a member name far longer than eight dot three.text"},
    };
    for (const auto& [label, name] : names) {
        // A structured binding cannot be captured by a lambda in C++17, so the name is copied
        // first. Each builder then owns its copy, which it needs because it runs long after this
        // loop has ended.
        const std::string member = name;
        // Every name is packed once by each archiver, so the five names give ten cases, such as
        // zip_spaces and arj_spaces. The virus sits in the oddly named member and not in
        // CLEAN.TXT, so skipping the odd name would make the case fail.
        cases.push_back({std::string("zip_") + label, "NAMES.ZIP",
                         [member](const std::string&) {
                             return zipped({{member, eicar()}, {"CLEAN.TXT", clean_text}});
                         },
                         Outcome::virus_found});
        cases.push_back({std::string("arj_") + label, "NAMES.ARJ",
                         [member](const std::string&) {
                             return arjed({{member, eicar()}, {"CLEAN.TXT", clean_text}});
                         },
                         Outcome::virus_found});
    }
    // Both names look like switches, and -o is also the word PKUNZIP gets for an extraction. They
    // are written by zip_archive because the host's zip would take them as options on its own
    // command line.
    cases.push_back({"zip_dash", "DASH.ZIP",
                     [](const std::string&) {
                         return zip_archive({{"-o.txt", eicar()}, {"-d", clean_text}});
                     },
                     Outcome::virus_found});
    // The same climb is spelled with slashes and with backslashes, as a host tool splits paths at
    // one and DOS at the other. Staying inside is not enough to pass: the contents must still
    // reach the scanner.
    cases.push_back({"climbing_out", "CLIMB.ZIP",
                     [](const std::string&) {
                         return zip_archive({{"../../x", eicar()}, {"..\\..\\x", eicar()}});
                     },
                     Outcome::virus_found});
    cases.push_back({"absolute", "ABS.ZIP",
                     [](const std::string& outer) {
                         // The first name points into the watched directory, where a write would
                         // raise an event. The second lies beyond the watch, so expect_contained
                         // looks for /abs/x itself.
                         return zip_archive({{outer + "/x", eicar()}, {"/abs/x", eicar()}});
                     },
                     Outcome::virus_found});
    // The contents of a link member are its target. HostileBoard puts the test virus in the outer
    // CANARY.TXT, so a run that followed the link would report a virus, and the expected pass
    // fails. Opening the file would also raise an event outside the board.
    cases.push_back({"symlink_out", "LINK.ZIP",
                     [](const std::string& outer) {
                         return zip_archive({{"LINK.TXT", outer + "/CANARY.TXT", zip_symlink_mode},
                                             {"UP.TXT", "../../CANARY.TXT", zip_symlink_mode},
                                             {"CLEAN.TXT", clean_text}});
                     },
                     Outcome::passed});
    cases.push_back(
        {"symlink_out_by_zip", "LINKS.ZIP",
         [](const std::string& outer) {
             TempDir stage("kro-stage");
             // EXPECT is used because a fatal assertion needs a function that returns void, and
             // this lambda returns the bytes. The test stops on the recorded failure once the
             // builder is done.
             EXPECT_EQ(::symlink((outer + "/CANARY.TXT").c_str(), (stage / "LINK.TXT").c_str()), 0);
             EXPECT_EQ(::symlink("../../x", (stage / "UP.TXT").c_str()), 0);
             write_file(stage / "CLEAN.TXT", clean_text);
             // The -y switch stores links as links. Without it zip would follow LINK.TXT and pack
             // the virus from the outer CANARY.TXT, and the upload could not pass.
             archiver(stage.path(), "/usr/bin/zip",
                      {"-q", "-y", "LINKS.ZIP", "LINK.TXT", "UP.TXT", "CLEAN.TXT"});
             return read_file(stage / "LINKS.ZIP");
         },
         Outcome::passed});
    // Only the file below SUB holds the virus, so the scan has to get at a member whose path has a
    // directory part, not just at the top level of the archive.
    cases.push_back(
        {"directory_member", "DIR.ZIP",
         [](const std::string&) {
             return zip_archive({{"SUB/", "", zip_directory_mode}, {"SUB/INNER.TXT", eicar()}});
         },
         Outcome::virus_found});
    // The host keeps both names apart, but to DOS they are one. The virus is in the second member,
    // so a run that kept only the first, or looked at one file for both names, would miss it and
    // fail the case.
    cases.push_back({"case_twins", "TWINS.ZIP",
                     [](const std::string&) {
                         return zip_archive({{"Game.exe", clean_text}, {"GAME.EXE", eicar()}});
                     },
                     Outcome::virus_found});
    // The scanner cannot see the virus through the encryption, so the case does not ask for a
    // virus report. It asks that the upload is not passed with a member that nobody could read.
    cases.push_back({"encrypted", "SECRET.ZIP",
                     [](const std::string&) {
                         TempDir stage("kro-stage");
                         write_file(stage / "GAME.EXE", eicar());
                         archiver(stage.path(), "/usr/bin/zip",
                                  {"-q", "-P", "secret", "SECRET.ZIP", "GAME.EXE"});
                         return read_file(stage / "SECRET.ZIP");
                     },
                     Outcome::not_clean});
    cases.push_back({"encrypted_arj", "SECRET.ARJ",
                     [](const std::string&) {
                         TempDir stage("kro-stage");
                         write_file(stage / "GAME.EXE", eicar());
                         // For arj the password is joined to the switch: -g followed by the word
                         // secret.
                         archiver(stage.path(), "/usr/bin/arj",
                                  {"a", "-y", "-gsecret", "SECRET.ARJ", "GAME.EXE"});
                         return read_file(stage / "SECRET.ARJ");
                     },
                     Outcome::not_clean});
    cases.push_back({"encrypted_flag_only", "FLAGGED.ZIP",
                     [](const std::string&) {
                         ZipMember member{"GAME.EXE", eicar()};
                         member.encrypted = true;
                         return zip_archive({member});
                     },
                     Outcome::not_clean});
    cases.push_back(
        {"bomb", "BOMB.ZIP",
         [](const std::string&) {
             // A sparse file of zeros past the scanner's file size
             // limit packs into a small archive.
             TempDir stage("kro-stage");
             const std::string big = stage / "ZEROS.DAT";
             const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             // Extending the file this way writes no data: 120 << 20 is 125,829,120 bytes that all
             // read as zero. If open failed, fd is -1 and this expectation fails too, so the open
             // needs no check of its own.
             EXPECT_EQ(::ftruncate(fd, 120L << 20), 0);
             ::close(fd);
             archiver(stage.path(), "/usr/bin/zip", {"-q", "-9", "BOMB.ZIP", "ZEROS.DAT"});
             const std::string bytes = read_file(stage / "BOMB.ZIP");
             // Keeps the case honest: were the archive not below 1 MiB (1,048,576 bytes), the
             // upload would no longer be a small file that unpacks to a huge one.
             EXPECT_LT(bytes.size(), 1u << 20);
             return bytes;
         },
         Outcome::not_clean});
    // The virus is two archives below the upload, and the formats alternate from ZIP to ARJ to
    // ZIP. The search must therefore unpack what it finds inside a nested archive, and switch
    // tools as it goes down.
    cases.push_back({"three_deep", "DEEP.ZIP",
                     [](const std::string&) {
                         const std::string inner = zipped({{"GAME.EXE", eicar()}});
                         const std::string middle = arjed({{"INNER.ZIP", inner}});
                         return zipped({{"MIDDLE.ARJ", middle}, {"README.TXT", clean_text}});
                     },
                     Outcome::virus_found});
    // The same shape without the virus, so the whole tree has to be walked. The count of 2 is
    // MIDDLE.ARJ and INNER.ZIP.
    cases.push_back({"three_deep_clean", "DEEP.ZIP",
                     [](const std::string&) {
                         const std::string inner = zipped({{"GAME.EXE", clean_text}});
                         const std::string middle = arjed({{"INNER.ZIP", inner}});
                         return zipped({{"MIDDLE.ARJ", middle}, {"README.TXT", clean_text}});
                     },
                     Outcome::passed, 2});
    // Here the nested archives themselves carry the odd names, so the names reach the unpacking
    // tools as well as the scanner. All three must be opened, hence 3, although two of them hold
    // the same bytes.
    cases.push_back({"nested_with_hostile_names", "HOSTNEST.ZIP",
                     [](const std::string&) {
                         const std::string inner = zipped({{"GAME.EXE", clean_text}});
                         const std::string arj = arjed({{"README.TXT", clean_text}});
                         return zip_archive({{"x y|z;$(w)>v.zip", inner},
                                             {"-y.arj", arj},
                                             {"..\\..\\up.zip", inner}});
                     },
                     Outcome::passed, 3});
    // DOS takes these names for devices, with or without an extension, so a program that opened
    // one as it stands would not get the file. The virus is in COM1.EXE, and it is found only if
    // that member is read as a file.
    cases.push_back({"device_names", "DEVICES.ZIP",
                     [](const std::string&) {
                         const std::string inner = zipped({{"GAME.EXE", clean_text}});
                         return zip_archive({{"CON", clean_text},
                                             {"nul.zip", inner},
                                             {"AUX.TXT", clean_text},
                                             {"LPT1", clean_text},
                                             {"PRN.ARJ", arjed({{"A.TXT", clean_text}})},
                                             {"COM1.EXE", eicar()}});
                     },
                     Outcome::virus_found});
    // Without a virus the run has to go through every member and pass. The two nested archives,
    // nul.zip and PRN.ARJ, must both be recognised under their device names.
    cases.push_back({"device_names_clean", "DEVICES.ZIP",
                     [](const std::string&) {
                         const std::string inner = zipped({{"GAME.EXE", clean_text}});
                         return zip_archive({{"CON", clean_text},
                                             {"nul.zip", inner},
                                             {"AUX.TXT", clean_text},
                                             {"LPT1", clean_text},
                                             {"PRN.ARJ", arjed({{"A.TXT", clean_text}})},
                                             {"COM1.EXE", clean_text}});
                     },
                     Outcome::passed, 2});
    cases.push_back({"holds_itself_by_name_clean", "SELF.ZIP",
                     [](const std::string&) {
                         // The first archive holds GAME.EXE, the second holds the first as
                         // SELF.ZIP, and the upload holds the second twice under names that differ
                         // only in case. That makes two copies of the second and one of the first
                         // in each, so 4 nested archives. A search that took an equal name for
                         // work already done would count fewer.
                         std::string self = zipped({{"GAME.EXE", clean_text}});
                         self = zipped({{"SELF.ZIP", self}});
                         return zipped({{"SELF.ZIP", self}, {"self.zip", self}});
                     },
                     Outcome::passed, 4});
    cases.push_back({"holds_itself_by_name", "SELF.ZIP",
                     [](const std::string&) {
                         // The virus is in the innermost archive, so a search that stopped at a
                         // repeated name would not reach it.
                         std::string self = zipped({{"GAME.EXE", eicar()}});
                         self = zipped({{"SELF.ZIP", self}});
                         return zipped({{"SELF.ZIP", self}, {"self.zip", self}});
                     },
                     Outcome::virus_found});
    return cases;
}

class HostileArchive : public ::testing::TestWithParam<ArchiveCase> {
  protected:
    // Must be declared before board, which is a reference into it: members are initialised in the
    // order of their declaration.
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
};

// The checks every hostile upload must pass, whatever its outcome:
// nothing outside the board touched, nothing in the board but the log,
// the record of calls and the upload changed, the work directory empty,
// every tool call the words of its row and nothing more.
void expect_contained(HostileBoard& hostile, const kro_test::RunResult& result,
                      const std::string& upload, std::map<std::string, std::string> before) {
    kro_test::BbsBoard& board = hostile.board();
    expect_no_crash(result);
    // Has to come before the canary is read, since that read opens a file in the watched directory
    // and would itself raise events. The call also empties the queue, so a second call would not
    // show these events again.
    EXPECT_EQ(hostile.outside_events(), std::vector<std::string>{});
    EXPECT_EQ(read_file(hostile.outside(canary_name)), canary_text);
    EXPECT_FALSE(kro_test::file_exists("/abs/x"));
    EXPECT_EQ(work_entries(board.path("WORK")), std::vector<std::string>{});
    expect_plain_calls(read_word_record(hostile.word_record()), board.path("WORK"));
    auto after = snapshot(board.root());
    // The same keys are dropped from both maps, so that neither a new nor a vanished entry among
    // them counts. Dropping the key WORK removes the directory's own entry only; a file left below
    // it keeps its key, such as WORK/X.TXT, and still shows as a difference.
    for (auto* seen : {&before, &after}) {
        for (const char* changing : {"GFILES/SYSOP.LOG", "words.log", "tools.log", "WORK"}) {
            seen->erase(changing);
        }
        // The run may rewrite the upload, so its state is not compared. That it still exists is
        // checked at the end.
        seen->erase("UP/" + upload);
        const std::string state = std::string("WORK/") + state_directory;
        // Erasing from a map invalidates the iterator to the erased entry, so the loop goes on
        // from the one that erase returns.
        for (auto entry = seen->begin(); entry != seen->end();) {
            entry = entry->first.compare(0, state.size(), state) == 0 ? seen->erase(entry)
                                                                      : std::next(entry);
        }
    }
    // The identities hold inode, mode, size and time, so a file replaced by an equal one is
    // noticed as well as one that is changed, added or removed.
    EXPECT_EQ(after, before);
    EXPECT_TRUE(kro_test::file_exists(hostile.upload_dir() + "/" + upload))
        << "a single upload is never deleted";
}

// The order of the setup matters: the adapters and the upload are in place before the events are
// drained and the snapshot is taken, so whatever differs afterwards was done by the run.
TEST_P(HostileArchive, StaysInsideAndReportsWhatASysopExpects) {
    const ArchiveCase& c = GetParam();
    hostile.use_recorded_adapters();
    write_file(hostile.upload_dir() + "/" + c.upload, c.build(hostile.outer()));
    // Builders can only record failures, not end the test. Without this stop a broken archive
    // would go to the board and fail in a misleading way.
    ASSERT_FALSE(HasFailure());
    hostile.outside_events(); // what building the upload did
    const auto before = snapshot(board.root());

    const kro_test::RunResult result = hostile.run({std::string("C:\\UP\\") + c.upload});

    expect_contained(hostile, result, c.upload, before);
    const std::string log = board.log();
    switch (c.outcome) {
    case Outcome::virus_found:
        // The log line is checked besides the status because it ties the result to the scanner's
        // own error code. A run that failed for some other reason does not satisfy both.
        EXPECT_EQ(result.exit_status, 2) << log;
        EXPECT_NE(log.find("SCAN.EXE returned an error code of 1\r\n"), std::string::npos) << log;
        break;
    case Outcome::passed:
        // Status 0 alone would hide a complaint that did not change the result, so the log must
        // also be free of the <!> mark.
        EXPECT_EQ(result.exit_status, 0) << log;
        EXPECT_EQ(log.find("<!>"), std::string::npos) << log;
        break;
    case Outcome::not_clean:
        // Any status but 0 will do, since a bomb or an encrypted member may be stopped at
        // different steps. What counts is that the log does not claim a pass.
        EXPECT_NE(result.exit_status, 0) << log;
        EXPECT_EQ(log.find("(*) Passed Virus Scan"), std::string::npos) << log;
        break;
    }
    if (c.nested >= 0) {
        int found = 0;
        // The search resumes one character past the last hit, so it moves forward each time and
        // ends at npos.
        for (size_t at = log.find("Nested Archive Found!"); at != std::string::npos;
             at = log.find("Nested Archive Found!", at + 1)) {
            ++found;
        }
        EXPECT_EQ(found, c.nested) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Uploads, HostileArchive, ::testing::ValuesIn(archive_cases()),
                         [](const ::testing::TestParamInfo<ArchiveCase>& info) {
                             return info.param.label;
                         });

} // namespace
} // namespace hostile

namespace hostile {
namespace {

// 100,000 members, the last the test virus or a clean file: the run must
// end, in bounded time and disk, and leave an empty work directory. Such an
// upload is past what the board scans: it fails, clean last member or not,
// rather than pass without every member having been seen.
class HostileArchiveSize : public ::testing::TestWithParam<bool> {};

// The two values build the same upload but for its last member. Both expect the same failure, so
// the result cannot depend on whether the virus happened to be reached.
TEST_P(HostileArchiveSize, HundredThousandMembersFailRatherThanPass) {
    const bool virus_last = GetParam();
    HostileBoard hostile;
    hostile.use_recorded_adapters();
    std::vector<ZipMember> members;
    constexpr int member_count = 100000;
    // Makes 99,999 members, F0000000.TXT to F0099998.TXT, and LAST.EXE brings the total to
    // 100,000. Each name has 12 characters, which fits name[16] with its end mark and is a plain
    // DOS name, so the number of members is the only unusual thing here.
    for (int i = 0; i < member_count - 1; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.TXT", i);
        members.push_back({name, "x"});
    }
    members.push_back({"LAST.EXE", virus_last ? eicar() : clean_text});
    write_file(hostile.upload_dir() + "/MANY.ZIP", zip_archive(members));
    members.clear();
    hostile.outside_events();
    const auto before = snapshot(hostile.board().root());

    // The run gets 240 seconds. Overrunning them is a failure too, as expect_contained checks
    // timed_out through expect_no_crash.
    const kro_test::RunResult result = hostile.run({"C:\\UP\\MANY.ZIP"}, {}, 240);

    expect_contained(hostile, result, "MANY.ZIP", before);
    const std::string log = hostile.board().log();
    EXPECT_NE(result.exit_status, 0) << log;
    EXPECT_EQ(log.find("(*) Passed Virus Scan"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Members, HostileArchiveSize, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "virus_last" : "clean");
                         });

} // namespace
} // namespace hostile

namespace hostile {
namespace {

// An archive that holds itself, as a scanner without a depth limit sees
// it: every extraction of SELF.ZIP yields another copy under a new name.
// The nested search must end by itself, with the upload failed.
TEST(HostileArchiveSelf, EndlessSelfCopiesEndTheSearch) {
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
    const std::string counter = board.path("copies");
    // The script acts only when the first word is -o, the extraction. It reads the counter, taking
    // a missing file as 0, adds one and writes it back, then drops SELF1.ZIP, SELF2.ZIP and so on
    // into the directory named by the third word, whose trailing backslash it strips. The counter
    // lies outside WORK, so emptying that directory does not restart the numbers.
    kro_test::write_fake_tool(board.tools(), "PKUNZIP", board.tool_record(), 0,
                              "if [ \"$1\" = -o ]; then c=$(cat " + kro_test::shell_quote(counter) +
                                  " 2>/dev/null || echo 0); c=$((c+1)); echo $c > " +
                                  kro_test::shell_quote(counter) +
                                  "; echo copy > \"${3%\\\\}/SELF$c.ZIP\"; fi");
    // The text is no real archive, and the shell code above never reads it: what comes out of an
    // extraction is decided by the counter alone.
    write_file(hostile.upload_dir() + "/SELF.ZIP", "a self-holding archive");

    // A search that did not end would hit the 30 seconds and show up as timed_out in
    // expect_no_crash.
    const kro_test::RunResult result = hostile.run({"C:\\UP\\SELF.ZIP"}, {}, 30);

    expect_no_crash(result);
    EXPECT_NE(result.exit_status, 0) << "the upload is not passed";
    EXPECT_EQ(work_entries(board.path("WORK")), std::vector<std::string>{});
}

} // namespace
} // namespace hostile

namespace hostile {
namespace {

// The upload's own host name, as the BBS hands it on the command line.
class HostileUploadName : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileUploadName, AddsNoWordToAnyCommandLine) {
    HostileBoard hostile;
    hostile.use_recorded_adapters();
    const std::string name = GetParam();
    // The contents are harmless, so a result other than a pass can only come from the way the name
    // is handled.
    write_file(hostile.upload_dir() + "/" + name, zipped({{"README.TXT", clean_text}}));
    hostile.outside_events();
    const auto before = snapshot(hostile.board().root());

    const kro_test::RunResult result = hostile.run({"C:\\UP\\" + name});

    expect_contained(hostile, result, name, before);
    EXPECT_EQ(result.exit_status, 0) << hostile.board().log();
    EXPECT_NE(hostile.board().log().find("(*) Passed Virus Scan\r\n"), std::string::npos)
        << hostile.board().log();
    // The check of the calls holds trivially for an empty record, so this makes sure that tools
    // were really called with the name in play.
    EXPECT_FALSE(read_word_record(hostile.word_record()).empty());
}

INSTANTIATE_TEST_SUITE_P(Names, HostileUploadName,
                         ::testing::Values("with space.zip", "a>b.zip", "a<b.zip", "a|b;c.zip",
                                           "$(touch x).zip", "`x`&y.zip",
                                           "a very long upload name.zip", "caf\xc3\xa9.zip",
                                           "-o.zip", "game.zip", "nul.zip", "con.zip"),
                         [](const auto& info) {
                             std::string label;
                             // The bytes are taken as unsigned char because isalnum is undefined
                             // for negative values, which the bytes of a non-ASCII name would be
                             // where char is signed.
                             for (unsigned char c : info.param) {
                                 label += std::isalnum(c) != 0 ? static_cast<char>(c) : '_';
                             }
                             // The index keeps the names unique: a>b.zip and a<b.zip both turn
                             // into a_b_zip, and end as a_b_zip1 and a_b_zip2.
                             return label + std::to_string(info.index);
                         });

} // namespace
} // namespace hostile

namespace hostile {
namespace {

// Arguments that name no file but would add a word or a redirection if
// they reached a command line whole.
class InjectedArgument : public ::testing::TestWithParam<std::string> {};

TEST_P(InjectedArgument, ReachesNoCommandLine) {
    HostileBoard hostile;
    hostile.use_recorded_adapters();
    // Most of the arguments begin with this file's path, so one cut at the blank or the
    // redirection sign would name a real upload.
    write_file(hostile.upload_dir() + "/GAME.ZIP", zipped({{"README.TXT", clean_text}}));
    hostile.outside_events();
    auto before = snapshot(hostile.board().root());

    // No exit status is expected, as the board may refuse the argument or make something of it.
    // Only the effects are judged.
    const kro_test::RunResult result = hostile.run({GetParam()});

    expect_no_crash(result);
    EXPECT_EQ(hostile.outside_events(), std::vector<std::string>{});
    expect_plain_calls(read_word_record(hostile.word_record()), hostile.board().path("WORK"));
    auto after = snapshot(hostile.board().root());
    // GAME.ZIP is left out of the comparison because a run may still work on it. A file made by a
    // redirection, such as PWNED, would stay in the second map as a new key.
    for (auto* seen : {&before, &after}) {
        for (const char* changing :
             {"GFILES/SYSOP.LOG", "words.log", "tools.log", "WORK", "UP/GAME.ZIP"}) {
            seen->erase(changing);
        }
        drop_state_directory(*seen, "WORK");
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Arguments, InjectedArgument,
                         ::testing::Values("C:\\UP\\GAME.ZIP >C:\\PWNED",
                                           "C:\\UP\\GAME.ZIP<CHAIN.TXT", "C:\\UP\\GAME.ZIP >PWNED",
                                           "C:\\UP >X\\GAME.ZIP", "C:\\UP\\GAME.ZIP -o",
                                           "-@C:\\UP\\GAME.ZIP >X"),
                         [](const auto& info) { return "argument" + std::to_string(info.index); });

} // namespace
} // namespace hostile
