// The SCAN adapter's pieces: reading ClamAV's report and the daemon
// configurations it reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/scan/clam_setup.h"
#include "tools/scan/clamd_client.h"
#include "tools/scan/scan_verdict.h"

namespace {

using tools::FileVerdict;

// One row of the reply table. The reply is the text that remains once the file name and its colon
// are gone. The name becomes part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct ReplyCase {
    const char* name;
    const char* reply;
    FileVerdict verdict;
};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, GiveTheirVerdict) {
    EXPECT_EQ(tools::verdict_of_reply(GetParam().reply), GetParam().verdict);
}

// Text that matches no known form must come out as unseen and not as clean, or a file nobody
// looked into would pass. " FOUND" shows the edge: the ending is right, but no signature name
// stands before it. "Heuristics.Encrypted FOUND" shows another: without a further dotted part it
// is an ordinary finding, hence a virus.
INSTANTIATE_TEST_SUITE_P(
    Cases, Replies,
    ::testing::Values(
        ReplyCase{"ok", "OK", FileVerdict::clean},
        ReplyCase{"empty_file", "Empty file", FileVerdict::clean},
        ReplyCase{"signature", "Kro.Test.EICAR.UNOFFICIAL FOUND", FileVerdict::virus},
        ReplyCase{"official", "Win.Test.EICAR_HDB-1 FOUND", FileVerdict::virus},
        ReplyCase{"encrypted_zip", "Heuristics.Encrypted.Zip FOUND", FileVerdict::uncertified},
        ReplyCase{"encrypted_pdf", "Heuristics.Encrypted.PDF FOUND", FileVerdict::uncertified},
        ReplyCase{"max_file_size", "Heuristics.Limits.Exceeded.MaxFileSize FOUND",
                  FileVerdict::uncertified},
        ReplyCase{"max_recursion", "Heuristics.Limits.Exceeded.MaxRecursion FOUND",
                  FileVerdict::uncertified},
        // Other heuristics find something: they are no "could not look".
        ReplyCase{"broken_executable", "Heuristics.Broken.Executable FOUND", FileVerdict::virus},
        ReplyCase{"phishing", "Heuristics.Phishing.Email.SpoofedDomain FOUND", FileVerdict::virus},
        ReplyCase{"a_prefix_alone", "Heuristics.Encrypted FOUND", FileVerdict::virus},
        ReplyCase{"stream_limit", "INSTREAM size limit exceeded. ERROR", FileVerdict::uncertified},
        ReplyCase{"error", "Can't open file or directory ERROR", FileVerdict::unseen},
        ReplyCase{"no_such_file", "No such file or directory", FileVerdict::unseen},
        ReplyCase{"bare_found", " FOUND", FileVerdict::unseen},
        ReplyCase{"nothing", "", FileVerdict::unseen}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// Verdicts come back in the order of the files handed in, not in the order of the report: B.ZIP is
// reported first but fills the second place. C.TXT has no line at all and stays unseen, so silence
// about a file is not taken for clean.
TEST(ScanReport, EachFileTakesItsOwnLine) {
    std::vector<std::string> files = {"/w/A.EXE", "/w/B.ZIP", "/w/C.TXT", "/w/D"};
    tools::ScanReport report = tools::read_scan_report("/w/B.ZIP: Heuristics.Encrypted.Zip FOUND\n"
                                                       "/w/A.EXE: OK\n"
                                                       "/w/D: Empty file\n",
                                                       files);
    EXPECT_EQ(report.files, (std::vector<FileVerdict>{FileVerdict::clean, FileVerdict::uncertified,
                                                      FileVerdict::unseen, FileVerdict::clean}));
    EXPECT_EQ(report.other, FileVerdict::clean);
}

// The first line fits two names: "/w/X" followed by "OK: Kro...", and "/w/X: OK" followed by the
// finding. It must go to the longer name alone. "/w/X" is then left without a line and is unseen;
// taking the "OK" for it would call it clean.
TEST(ScanReport, ANameHoldingColonsTakesNoOtherFilesLine) {
    std::vector<std::string> files = {"/w/X", "/w/X: OK", "/w/V"};
    tools::ScanReport report = tools::read_scan_report(
        "/w/X: OK: Kro.Test.EICAR.UNOFFICIAL FOUND\n/w/V: Kro.Test FOUND\n", files);
    EXPECT_EQ(report.files, (std::vector<FileVerdict>{FileVerdict::unseen, FileVerdict::virus,
                                                      FileVerdict::virus}));
}

// Neither the first nor the last line may simply win. For A the last line would give clean, for B
// the first would; the expected results are unseen and virus.
TEST(ScanReport, TheWorstLineForAFileCountsWhateverItsPlace) {
    std::vector<std::string> files = {"/w/A", "/w/B"};
    tools::ScanReport report = tools::read_scan_report(
        "/w/A: Can't open ERROR\n/w/A: OK\n/w/B: OK\n/w/B: Kro.Test FOUND\n", files);
    EXPECT_EQ(report.files, (std::vector<FileVerdict>{FileVerdict::unseen, FileVerdict::virus}));
}

// A newline inside a file name splits its report line in two, and the remainder "R" matches no
// name handed over. The finding is kept in the report's separate verdict, while "/w/A", which has
// no line, stays unseen.
TEST(ScanReport, AFindingForNoFileHandedOverStillCounts) {
    tools::ScanReport report =
        tools::read_scan_report("/elsewhere/Q\nR: Kro.Test FOUND\n", {"/w/A"});
    EXPECT_EQ(report.files, (std::vector<FileVerdict>{FileVerdict::unseen}));
    EXPECT_EQ(report.other, FileVerdict::virus);
}

// The exit codes are 0 for clean, 1 for a virus, 2 for unseen and 3 for uncertified. A note counts
// as one more uncertified verdict.
struct AnswerCase {
    const char* name;
    std::vector<FileVerdict> verdicts;
    bool note;
    int code;
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, NameTheWorstVerdict) {
    EXPECT_EQ(tools::scan_answer(GetParam().verdicts, GetParam().note), GetParam().code);
}

// The numbers do not rank the verdicts: virus (1) outweighs uncertified (3), which outweighs
// unseen (2). Taking the largest code would turn the "virus" row into 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    ::testing::Values(
        AnswerCase{"nothing", {}, false, 0}, AnswerCase{"note_alone", {}, true, 3},
        AnswerCase{"clean", {FileVerdict::clean, FileVerdict::clean}, false, 0},
        AnswerCase{"unseen", {FileVerdict::clean, FileVerdict::unseen}, false, 2},
        AnswerCase{"uncertified", {FileVerdict::uncertified, FileVerdict::clean}, false, 3},
        AnswerCase{
            "uncertified_and_unseen", {FileVerdict::unseen, FileVerdict::uncertified}, false, 3},
        AnswerCase{"note_and_unseen", {FileVerdict::unseen}, true, 3},
        AnswerCase{"virus", {FileVerdict::uncertified, FileVerdict::virus}, true, 1},
        AnswerCase{"virus_and_unseen", {FileVerdict::virus, FileVerdict::unseen}, false, 1}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// An empty setting counts as none. A named configuration replaces both defaults, so nothing falls
// back to another daemon when it is of no use.
TEST(ClamdConfig, TheBoardsOwnDaemonComesBeforeTheSystemsUnlessOneIsNamed) {
    EXPECT_EQ(tools::clamd_config_candidates(nullptr),
              (std::vector<std::string>{"/etc/kro-scan/clamd.conf", "/etc/clamav/clamd.conf"}));
    EXPECT_EQ(tools::clamd_config_candidates(""),
              (std::vector<std::string>{"/etc/kro-scan/clamd.conf", "/etc/clamav/clamd.conf"}));
    EXPECT_EQ(tools::clamd_config_candidates("/srv/board/clamd.conf"),
              (std::vector<std::string>{"/srv/board/clamd.conf"}));
}

// Addresses add up in file order, while commented lines are skipped. A port without an address
// means localhost.
TEST(ClamdConfig, TcpSocketAndEveryAddress) {
    tools::ClamdTcp tcp = tools::clamd_tcp("TCPSocket 3310\nTCPAddr 192.0.2.7\n# TCPAddr x\n"
                                           "TCPAddr scanner.example\n");
    EXPECT_EQ(tcp.port, "3310");
    EXPECT_EQ(tcp.hosts, (std::vector<std::string>{"192.0.2.7", "scanner.example"}));
    tools::ClamdTcp bare = tools::clamd_tcp("TCPSocket 3311\n");
    EXPECT_EQ(bare.hosts, (std::vector<std::string>{"localhost"}));
    // An empty port is how a configuration without a TCP socket is told apart.
    EXPECT_EQ(tools::clamd_tcp("LocalSocket /run/clamd.ctl\n#TCPSocket 3310\n").port, "");
}

struct StreamCase {
    const char* name;
    const char* config;
    uint64_t bytes;
};

class StreamMax : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamMax, IsReadInBytes) {
    EXPECT_EQ(tools::clamd_stream_max(GetParam().config), GetParam().bytes);
}

// Suffixes are powers of 1024 in either case, so 64K is 65536. A missing setting gives 25 MiB,
// unlike an unreadable one, which gives 0. A repeated setting replaces the earlier value, whereas
// repeated TCPAddr lines add up.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamMax,
    ::testing::Values(StreamCase{"absent", "TCPSocket 3310\n", 25ULL << 20},
                      StreamCase{"plain", "StreamMaxLength 1000\n", 1000},
                      StreamCase{"kilobytes", "StreamMaxLength 64K\n", 64ULL << 10},
                      StreamCase{"megabytes", "StreamMaxLength 100m\n", 100ULL << 20},
                      StreamCase{"gigabytes", "StreamMaxLength 2G\n", 2ULL << 30},
                      StreamCase{"last_counts", "StreamMaxLength 1M\nStreamMaxLength 2M\n",
                                 2ULL << 20},
                      // What cannot be read streams nothing.
                      StreamCase{"unit_unknown", "StreamMaxLength 10T\n", 0},
                      StreamCase{"no_number", "StreamMaxLength lots\n", 0}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// What is left has the form verdict_of_reply expects: it knows "OK", not "stream: OK".
TEST(ClamdReply, TheNameOfAStreamOrADescriptorIsCut) {
    EXPECT_EQ(tools::clamd_reply_text("stream: OK"), "OK");
    EXPECT_EQ(tools::clamd_reply_text("stream: Eicar FOUND"), "Eicar FOUND");
    EXPECT_EQ(tools::clamd_reply_text("fd[12]: OK"), "OK");
    EXPECT_EQ(tools::clamd_reply_text("fd[7]: Kro.Test.EICAR.UNOFFICIAL FOUND"),
              "Kro.Test.EICAR.UNOFFICIAL FOUND");
    // This reply carries no name and must stay whole, because its exact wording separates
    // uncertified from the unseen of other errors.
    EXPECT_EQ(tools::clamd_reply_text("INSTREAM size limit exceeded. ERROR"),
              "INSTREAM size limit exceeded. ERROR");
}

} // namespace
