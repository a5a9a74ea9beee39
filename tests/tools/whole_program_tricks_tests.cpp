// The built program with the real adapters on uploads made to slip the
// test virus past the scan through the ARJ, LZH and ZOO readers: each one
// fails, and the clean kinds of the same uploads pass.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/bbs_board.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/adapter_board.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_harness.h"

namespace {

using tool_test::StoredMember;

// Unlike virus_found, not_passed leaves open which of two failure lines the log shows, for uploads
// where the scan may stop before it reaches the virus.
enum class Verdict {
    virus_found, // the scan saw the test virus
    not_passed,  // failed in any way, never "Passed Virus Scan"
    passed,
};

// Wraps a board with the real adapters and the host archivers that build its uploads.
// Parameterised tests hold one as a fixture member, while the plain tests below create their own,
// which lets them choose the list of ads.
class Board {
  public:
    // The ads are one name to a line, each ended by CR LF. The board must be set up before any
    // scan, so it is done here.
    explicit Board(const std::string& ads = "BBS-AD.TXT\r\n") {
        tool_test::set_up_adapter_board(board_, ads);
    }
    // Runs a host archiver in a fresh directory holding `files`; returns
    // the bytes of `made` there.
    std::string pack(const std::string& program, std::vector<std::string> args,
                     const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& made) {
        // Each call gets its own directory, so packing one archive inside the arguments of another
        // cannot mix their files, even though both write an OUT file.
        kro_test::TempDir stage("kro-pack");
        for (const auto& [name, bytes] : files) {
            kro_test::write_file(stage / name, bytes);
        }
        tool_test::Launch launch;
        // Run from inside the stage so that the archiver is given bare names and stores no host
        // directory with them.
        launch.cwd = stage.path();
        tool_test::Ran ran = tool_test::run_host(program, args, launch);
        // A non-fatal check, since ASSERT cannot be used in a function that returns a value. The
        // caller has to look for the failure itself before it relies on the bytes.
        EXPECT_EQ(ran.code, 0) << program << ran.out << ran.err;
        // The result is read into the returned string before the stage is destroyed.
        return kro_test::read_file(stage / made);
    }
    std::string zip(const std::vector<std::pair<std::string, std::string>>& files) {
        // The archive's name comes first and the members follow in the order of `files`; -X leaves
        // out extra file attributes of the host.
        std::vector<std::string> args = {"-q", "-X", "OUT.ZIP"};
        for (const auto& file : files) {
            args.push_back(file.first);
        }
        return pack("/usr/bin/zip", args, files, "OUT.ZIP");
    }
    // The method is a parameter because a case may need its members stored: -m0 does that, while
    // the default compresses.
    std::string arj(const std::vector<std::pair<std::string, std::string>>& files,
                    const std::string& method = "-m1") {
        std::vector<std::string> args = {"a", method, "-y", "OUT.ARJ"};
        for (const auto& file : files) {
            args.push_back(file.first);
        }
        return pack("/usr/bin/arj", args, files, "OUT.ARJ");
    }
    // The environment is taken by value, so the signature setting can be added without changing
    // the caller's list.
    kro_test::RunResult scan(const std::string& upload, const std::string& bytes,
                             std::vector<std::string> env = {}) {
        kro_test::write_file(board_.path("UP/" + upload), bytes);
        env.push_back("KROSCAN_CLAMAV_DB=" + tool_test::test_signatures());
        return board_.run({"-A", "C:\\UP\\" + upload}, env);
    }
    // A batch of `uploads` (name, bytes) through a list file.
    kro_test::RunResult batch(const std::vector<std::pair<std::string, std::string>>& uploads,
                              std::vector<std::string> env = {}) {
        // The uploads are all written before the program starts, and one run then works through
        // them in list order.
        std::string list;
        for (const auto& [name, bytes] : uploads) {
            kro_test::write_file(board_.path("UP/" + name), bytes);
            list += "C:\\UP\\" + name + "\r\n";
        }
        kro_test::write_file(board_.path("UP/FILES.LST"), list);
        env.push_back("KROSCAN_CLAMAV_DB=" + tool_test::test_signatures());
        return board_.run({"-A", "-@C:\\UP\\FILES.LST"}, env);
    }
    std::string log() { return board_.log(); }

  private:
    // Private, so tests reach it only through the calls above; the signature database is then set
    // for every run.
    kro_test::BbsBoard board_;
};

// The maker is handed the board because some uploads need a host archiver. The title serves as the
// test's name and must be unique, with only letters, digits and underscores.
struct Trick {
    std::string title;
    std::string upload;
    std::function<std::string(Board&)> make;
    Verdict verdict;
    // Extra settings for this run alone, such as a lower extraction limit; rows that need none
    // leave the field out.
    std::vector<std::string> env = {};
};

std::ostream& operator<<(std::ostream& out, const Trick& trick) {
    return out << trick.title;
}

const std::string clean = "nothing to see here\r\n";

std::string lzh_behind_256_bytes(const std::string& second) {
    StoredMember padded{"README.TXT", clean};
    // 256 is 0x0100, so the little-endian size at the start of a level 2 header begins with a zero
    // byte. A zero byte there is also how an LZH archive ends, so a reader that checks only this
    // byte would stop before GAME.COM.
    padded.level2_header_size = 256;
    return tool_test::lzh_archive({padded, {"GAME.COM", second}}, 2);
}

std::string lzh_with_a_damaged_second_header(const std::string& second) {
    std::string archive = tool_test::lzh_archive({{"README.TXT", clean}, {"GAME.COM", second}}, 1);
    // Finds where the second header starts: an archive of the first member alone has the same
    // bytes up to its closing zero byte. If that archive is N bytes long, the second header begins
    // at N - 1.
    const size_t at = tool_test::lzh_archive({{"README.TXT", clean}}, 1).size() - 1;
    // XOR with a value other than zero always changes the byte, so the stored checksum can no
    // longer be the one that was written.
    archive[at + 1] = static_cast<char>(archive[at + 1] ^ 0x21); // its checksum
    return archive;
}

std::string arj_behind_a_false_front(Board& board, const std::string& second) {
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 9 characters and 2 zeros make 11. The members are stored with -m0, so these bytes stand in
    // the archive as they are.
    const std::string real = board.arj(
        {{"README.TXT", std::string("read me\r\n\0\0", 11)}, {"GAME.COM", second}}, "-m0");
    // The front is made from the real archive and put before it, so the whole real archive still
    // follows.
    return tool_test::arj_false_front(real, 1) + real;
}

std::string zoo_of(size_t count, const std::string& last) {
    std::vector<StoredMember> members;
    // Writing i + 1 < count avoids count - 1, which would wrap around for 0. A count of 3 gives
    // F0, F1 and LAST.COM; 20001 gives F0 to F19999 and LAST.COM; 0 and 1 both give LAST.COM
    // alone.
    for (size_t i = 0; i + 1 < count; ++i) {
        members.push_back({"F" + std::to_string(i) + ".TXT", "x"});
    }
    members.push_back({"LAST.COM", last});
    return tool_test::zoo_archive(members);
}

std::vector<Trick> tricks() {
    // The makers capture this by value because they run long after this function has returned.
    const std::string virus = tool_test::eicar();
    return {
        {"arj_false_front", "GAME.ARJ",
         [virus](Board& b) { return arj_behind_a_false_front(b, virus); }, Verdict::virus_found},
        {"arj_false_front_clean", "GAME.ARJ",
         [](Board& b) { return arj_behind_a_false_front(b, clean); }, Verdict::passed},
        {"lzh_behind_a_256_byte_header", "GAME.LZH",
         [virus](Board&) { return lzh_behind_256_bytes(virus); }, Verdict::virus_found},
        {"lzh_behind_a_256_byte_header_clean", "GAME.LZH",
         [](Board&) { return lzh_behind_256_bytes(clean); }, Verdict::passed},
        {"lzh_damaged_second_header", "GAME.LZH",
         [virus](Board&) { return lzh_with_a_damaged_second_header(virus); }, Verdict::not_passed},
        {"lzh_damaged_second_header_nested", "GAME.ZIP",
         [virus](Board& b) {
             // The same damaged archive one level down, where the outer ZIP is sound and the
             // failure has to come from the nested one.
             return b.zip({{"INNER.LZH", lzh_with_a_damaged_second_header(virus)}});
         },
         Verdict::not_passed},
        {"zoo_past_the_member_cap", "GAME.ZOO", [](Board&) { return zoo_of(20001, clean); },
         Verdict::not_passed},
        {"zoo_past_the_size_limit",
         "GAME.ZOO",
         [virus](Board&) {
             // 2U << 20 is 2 MiB, twice the limit of 1 MB set for this row. The virus lies behind
             // the big member, so extraction that stops at the limit may never reach it, and the
             // upload must still not pass.
             return tool_test::zoo_archive(
                 {{"BIG.DAT", std::string(2U << 20, 'z')}, {"GAME.COM", virus}});
         },
         Verdict::not_passed,
         {"KROSCAN_EXTRACT_LIMIT_MB=1"}},
        {"lzh_past_the_size_limit",
         "GAME.LZH",
         [virus](Board&) {
             return tool_test::lzh_archive(
                 {{"BIG.DAT", std::string(2U << 20, 'z')}, {"GAME.COM", virus}}, 2);
         },
         Verdict::not_passed,
         {"KROSCAN_EXTRACT_LIMIT_MB=1"}},
        {"arc_inside_an_arj", "GAME.ARJ",
         [virus](Board& b) {
             // The ARC archive is packed in a stage of its own first, and its bytes then become a
             // member of the ARJ.
             return b.arj({{"INNER.ARC", b.pack("/usr/bin/arc", {"a", "OUT.ARC", "GAME.COM"},
                                                {{"GAME.COM", virus}}, "OUT.ARC")},
                           {"README.TXT", clean}});
         },
         Verdict::not_passed},
        {"arc_inside_a_zip", "GAME.ZIP",
         [virus](Board& b) {
             return b.zip({{"INNER.ARC", b.pack("/usr/bin/arc", {"a", "OUT.ARC", "GAME.COM"},
                                                {{"GAME.COM", virus}}, "OUT.ARC")},
                           {"README.TXT", clean}});
         },
         Verdict::not_passed},
        {"zoo_named_only_dot_zoo", "GAME.ZIP",
         [virus](Board& b) {
             // The name is nothing but an extension, with no stem before the dot.
             return b.zip({{".ZOO", tool_test::zoo_archive({{"GAME.COM", virus}})}});
         },
         Verdict::not_passed},
        {"zoo_with_a_cp437_name", "GAME.ZIP",
         [](Board& b) {
             // Byte 0x8E is a letter in code page 437 but is not valid UTF-8 on its own. The clean
             // archive must pass, so the odd name by itself is no reason to fail; the next row
             // puts the virus under the same name.
             return b.zip({{"\x8e"
                            "GAME.ZOO",
                            tool_test::zoo_archive({{"README.TXT", clean}})},
                           {"README.TXT", clean}});
         },
         Verdict::passed},
        {"zoo_with_a_cp437_name_virus", "GAME.ZIP",
         [virus](Board& b) {
             return b.zip({{"\x8e"
                            "GAME.ZOO",
                            tool_test::zoo_archive({{"GAME.COM", virus}})},
                           {"README.TXT", clean}});
         },
         Verdict::virus_found},
        {"many_archives_past_the_upload_budget",
         "GAME.ZIP",
         [](Board& b) {
             // Each archive unpacks to 1 MiB and would fit the 2 MB limit alone, but the four
             // together come to 4 MiB. No virus is involved: the row fails only if the budget is
             // counted over the whole upload.
             const std::string zeros(1U << 20, '\0');
             std::vector<std::pair<std::string, std::string>> inner;
             for (int i = 0; i < 4; ++i) {
                 inner.push_back({"PART" + std::to_string(i) + ".ARJ",
                                  b.arj({{"ZEROS" + std::to_string(i) + ".DAT", zeros}})});
             }
             return b.zip(inner);
         },
         Verdict::not_passed,
         {"KROSCAN_EXTRACT_LIMIT_MB=2"}},
    };
}

class WholeProgramTrick : public ::testing::TestWithParam<Trick> {
  protected:
    // GoogleTest builds a new fixture for each test, so no upload or log is carried from one trick
    // to the next.
    Board board_;
};

TEST_P(WholeProgramTrick, EndsAsASysopExpects) {
    const Trick& trick = GetParam();
    const std::string bytes = trick.make(board_);
    // Stops here if a host archiver failed while the upload was made; a verdict on a broken upload
    // would mean nothing.
    ASSERT_FALSE(HasFailure());
    const kro_test::RunResult run = board_.scan(trick.upload, bytes, trick.env);
    const std::string log = board_.log();
    switch (trick.verdict) {
    case Verdict::virus_found:
        EXPECT_EQ(run.exit_status, 2) << log;
        EXPECT_NE(log.find("      Virus Detected!!\r\n"), std::string::npos) << log;
        break;
    case Verdict::not_passed:
        // A nested archive's failure follows the outer one's passed scan.
        EXPECT_NE(run.exit_status, 0) << log;
        // Either line will do, since a damaged archive may be turned down by its integrity test
        // before a virus scan has failed.
        EXPECT_TRUE(log.find("<!> FAILED Virus Scan") != std::string::npos ||
                    log.find("> Failed Crc") != std::string::npos)
            << log;
        break;
    case Verdict::passed:
        EXPECT_EQ(run.exit_status, 0) << log;
        EXPECT_NE(log.find("(*) Passed Virus Scan"), std::string::npos) << log;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Uploads, WholeProgramTrick, ::testing::ValuesIn(tricks()),
                         [](const ::testing::TestParamInfo<Trick>& info) {
                             // The title is used unchanged, so it is also what a test filter has
                             // to match.
                             return info.param.title;
                         });

// Two ads removed from an ARJ upload, one with a name longer than 12
// characters: the report says two, and names each once.
TEST(WholeProgramAds, ALongAdNameIsCountedOnce) {
    // Both names must be on the list of ads: one fits the DOS 8.3 form and the other does not.
    Board board("BBS-AD.TXT\r\nA-VERY-LONG-AD-NAME.TXT\r\n");
    const std::string bytes = board.arj({{"GAME.EXE", "a game\r\n"},
                                         {"BBS-AD.TXT", "call us\r\n"},
                                         {"A-VERY-LONG-AD-NAME.TXT", "call them\r\n"}});
    const kro_test::RunResult run = board.scan("GAME.ARJ", bytes);
    const std::string log = board.log();
    EXPECT_EQ(run.exit_status, 0) << log;
    EXPECT_NE(log.find("<*> 2 ads removed\r\n"), std::string::npos) << log;
    size_t named = 0;
    // Starting again at at + 1 steps past the mark just found. The loop counts every mark in the
    // log, so an ad reported under both a long and a shortened name would make three.
    for (size_t at = log.find("<->"); at != std::string::npos; at = log.find("<->", at + 1)) {
        ++named;
    }
    EXPECT_EQ(named, 2U) << log;
    EXPECT_NE(log.find("<->   A-VERY-LONG-AD-NAME.TXT"), std::string::npos) << log;
}

// In a batch, an upload left uncertified (past the extraction limit) leaves
// nothing to the next: its note and its spent budget are its own.
TEST(WholeProgramBatch, AnUncertifiedUploadDoesNotFailTheNextOne) {
    Board board;
    // The first upload unpacks to 2 MiB against a limit of 1 MB, while the second is tiny. The
    // run's result is not looked at, because the log shows how each upload fared.
    board.batch({{"BIG.ZOO", tool_test::zoo_archive({{"BIG.DAT", std::string(2U << 20, 'z')}})},
                 {"GOOD.LZH", tool_test::lzh_archive({{"README.TXT", clean}}, 1)}},
                {"KROSCAN_EXTRACT_LIMIT_MB=1"});
    const std::string log = board.log();
    const size_t big = log.find("Verifing -> BIG.ZOO");
    const size_t good = log.find("Verifing -> GOOD.LZH");
    // Both positions are needed before the log can be cut; npos used as an offset would make
    // substr throw.
    ASSERT_NE(big, std::string::npos) << log;
    ASSERT_NE(good, std::string::npos) << log;
    // Cuts out the part of the log about BIG.ZOO. This relies on the list order putting it first:
    // otherwise good - big would wrap and the cut would run to the end of the log.
    EXPECT_NE(log.substr(big, good - big).find("Uncertified file"), std::string::npos) << log;
    // The search starts at the second upload's heading, so a line logged for the first can neither
    // satisfy this check nor break the next.
    EXPECT_NE(log.find("(*) Passed Virus Scan", good), std::string::npos) << log;
    EXPECT_EQ(log.find("<!>", good), std::string::npos) << log;
}

} // namespace
