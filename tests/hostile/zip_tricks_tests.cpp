// ZIP uploads built to be read one way by one tool and another way by the
// next, or to come out only in part, through the whole program with the
// real adapters: each one that holds the test virus fails, and the intact
// kinds a board receives (a self-extractor, an archive with no member)
// pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hostile/hostile_board.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace hostile {
namespace {

using kro_test::zip_archive;
using kro_test::zip_behind_comment;
using kro_test::zip_directory_mode;

std::string virus_zip() {
    return zip_archive({{"GAME.EXE", eicar()}});
}

std::string clean_zip() {
    return zip_archive({{"README.TXT", "nothing to see here\r\n"}});
}

// The test virus as a local record the central directory does not list.
kro_test::ZipMember hidden_virus() {
    kro_test::ZipMember member{"GAME.EXE", eicar()};
    member.listed = false;
    return member;
}

// README.TXT, and the test virus as SECRET.EXE under a password, by zip.
std::string locked_zip() {
    kro_test::TempDir stage("kro-stage");
    kro_test::write_file(stage / "README.TXT", "nothing to see here\r\n");
    kro_test::write_file(stage / "SECRET.EXE", eicar());
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-q", "LOCKED.ZIP", "README.TXT"},
          std::vector<std::string>{"-q", "-P", "secret", "LOCKED.ZIP", "SECRET.EXE"}}) {
        kro_test::RunSpec zip;
        zip.program = "/usr/bin/zip";
        zip.arguments = words;
        zip.cwd = stage.path();
        zip.environment = {"PATH=/usr/bin:/bin"};
        zip.deadline_seconds = 60;
        EXPECT_EQ(kro_test::run_program(zip).exit_status, 0);
    }
    return kro_test::read_file(stage / "LOCKED.ZIP");
}

struct TrickCase {
    std::string label;
    std::string bytes;                          // the upload, GAME.ZIP
    std::vector<std::string> environment;       // for the run
    int exit_status;                            // what the run ends with
    std::vector<std::string> one_of_in_the_log; // at least one of them
};

std::ostream& operator<<(std::ostream& out, const TrickCase& c) {
    return out << c.label;
}

class ZipTrick : public ::testing::TestWithParam<TrickCase> {
  protected:
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
};

TEST_P(ZipTrick, EndsWithItsFailure) {
    const TrickCase& c = GetParam();
    hostile.use_recorded_adapters();
    kro_test::write_file(hostile.upload_dir() + "/GAME.ZIP", c.bytes);

    const kro_test::RunResult result = hostile.run({"C:\\UP\\GAME.ZIP"}, c.environment);

    expect_no_crash(result);
    const std::string log = board.log();
    EXPECT_EQ(result.exit_status, c.exit_status) << log;
    EXPECT_EQ(log.find("(*) Passed Virus Scan"), std::string::npos) << log;
    bool found = false;
    for (const std::string& text : c.one_of_in_the_log) {
        found = found || log.find(text) != std::string::npos;
    }
    EXPECT_TRUE(found) << log;
    EXPECT_EQ(work_entries_listed(board.path("WORK")), std::vector<std::string>{});
}

const std::string crc_failed = "(*) C:\\UP\\GAME.ZIP Rejected!";
const std::string uncertified = "    SCAN.EXE returned an error code of 3\r\n"
                                "      Uncertified file\r\n";
const std::string virus = "    SCAN.EXE returned an error code of 1\r\n"
                          "      Virus Detected!!\r\n";

INSTANTIATE_TEST_SUITE_P(
    Uploads, ZipTrick,
    ::testing::Values(
        // unzip and ClamAV read the clean archive at the end; a reader that
        // checks the comment's length reads the virus.
        TrickCase{"second_end_record_in_the_comment",
                  zip_behind_comment(virus_zip(), clean_zip()),
                  {},
                  1,
                  {crc_failed}},
        // unzip reads the clean archive, ClamAV the one with the virus.
        TrickCase{"end_record_pointing_outside",
                  zip_behind_comment(virus_zip(), clean_zip(), true),
                  {},
                  1,
                  {crc_failed}},
        // Its test passes; what it holds comes out as no file (ClamAV may
        // still find the virus in the archive's copy beside the members).
        TrickCase{"directory_entry_holding_data",
                  zip_archive({{"README.TXT", "nothing to see here\r\n"},
                               {"GAMES/", eicar(), zip_directory_mode}}),
                  {},
                  2,
                  {uncertified, virus}},
        // Its test leaves the encrypted member to the scan, which cannot
        // look into it.
        TrickCase{"encrypted_member", locked_zip(), {}, 2, {uncertified}},
        // The extraction stops at the limit before the virus comes out.
        TrickCase{"past_the_extraction_limit",
                  zip_archive({{"ZEROS.DAT", std::string(3u << 20, '\0')}, {"GAME.EXE", eicar()}}),
                  {"KROSCAN_EXTRACT_LIMIT_MB=2"},
                  2,
                  {uncertified, virus}},
        // unzip and ClamAV read the clean member the directory lists; 7-Zip
        // also lists the virus's local record in front of it.
        TrickCase{"local_record_in_front_of_the_listed_member",
                  zip_archive({hidden_virus(), {"README.TXT", "clean\r\n"}}),
                  {},
                  1,
                  {crc_failed}},
        // unzip reads the clean archive at the end, 7-Zip the one in front.
        TrickCase{"infected_zip_with_a_clean_one_appended",
                  virus_zip() + clean_zip(),
                  {},
                  1,
                  {crc_failed}},
        // The stub in front is what runs when the caller starts the file.
        TrickCase{"self_extractor_whose_stub_is_the_virus",
                  zip_archive({{"README.TXT", "clean\r\n"}}, kro_test::zip_stub_shape(eicar())),
                  {},
                  2,
                  {virus}}),
    [](const auto& info) { return info.param.label; });

// ---- intact archives that unzip answers with a warning ----

struct IntactCase {
    std::string label;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const IntactCase& c) {
    return out << c.label;
}

class IntactZip : public ::testing::TestWithParam<IntactCase> {
  protected:
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
};

TEST_P(IntactZip, Passes) {
    const IntactCase& c = GetParam();
    hostile.use_recorded_adapters();
    kro_test::write_file(hostile.upload_dir() + "/GAME.ZIP", c.bytes);

    const kro_test::RunResult result = hostile.run({"C:\\UP\\GAME.ZIP"});

    expect_no_crash(result);
    const std::string log = board.log();
    EXPECT_EQ(result.exit_status, 0) << log;
    EXPECT_NE(log.find("(*) Passed Crc\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("(*) Passed Virus Scan\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("(*) Comment Added\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("<!>"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Uploads, IntactZip,
                         ::testing::Values(IntactCase{"self_extractor_stub_in_front",
                                                      std::string("MZ") +
                                                          std::string(4000, '\x90') + clean_zip()},
                                           IntactCase{"no_member", zip_archive({})}),
                         [](const auto& info) { return info.param.label; });

} // namespace
} // namespace hostile

namespace hostile {
namespace {

// A batch: an upload whose extraction is left uncertified, then a clean
// one. What the first left in the work directory is no part of the second.
TEST(ZipBatch, AnUncertifiedUploadCostsTheNextNothing) {
    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
    hostile.use_recorded_adapters();
    kro_test::write_file(hostile.upload_dir() + "/LOCKED.ZIP", locked_zip());
    kro_test::write_file(hostile.upload_dir() + "/CLEAN.ZIP", clean_zip());
    kro_test::write_file(hostile.upload_dir() + "/LIST.TXT",
                         "C:\\UP\\LOCKED.ZIP\r\nC:\\UP\\CLEAN.ZIP\r\n");

    const kro_test::RunResult result = hostile.run({"-@C:\\UP\\LIST.TXT"});

    expect_no_crash(result);
    const std::string log = board.log();
    const size_t second = log.find("Verifing -> CLEAN.ZIP");
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.substr(0, second).find(uncertified), std::string::npos) << log;
    EXPECT_NE(log.find("(*) Passed Virus Scan\r\n", second), std::string::npos) << log;
    EXPECT_EQ(result.exit_status, 2) << log;
    EXPECT_TRUE(kro_test::file_exists(hostile.upload_dir() + "/CLEAN.ZIP")) << log;
    EXPECT_EQ(entries(board.path("WORK")), std::vector<std::string>{});
}

} // namespace
} // namespace hostile
