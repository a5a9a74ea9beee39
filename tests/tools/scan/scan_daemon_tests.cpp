// SCAN through a clamd of the board's own, named by KROSCAN_CLAMD_CONF:
// the daemon loads the signatures once and the adapter hands it the files,
// on its local socket or, for a daemon on another machine, streamed over
// TCP. Each test starts its own clamd on the test signatures, on a socket
// in its temporary directory or on a free loopback port; the daemon logs
// every file it judges, so the log shows what was scanned and how often.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_clamd.h"
#include "tests/tools/tool_fixture.h"
#include "tools/scan/clam_setup.h"

namespace {

using tool_test::ToolTest;

// A loopback listener on a port the kernel chose; it takes connections
// into its queue and never answers. Closed with the object.
struct SilentListener {
    SilentListener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(fd, 16) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~SilentListener() {
        if (fd >= 0) {
            close(fd);
        }
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int fd = -1;
    int port = 0;
};

std::string tcp_lines(int port) {
    return "TCPSocket " + std::to_string(port) + "\nTCPAddr 127.0.0.1\n";
}

timespec modified_at(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtim;
}

// Puts the modification time back to the nanosecond.
void set_modified_at(const std::string& path, const timespec& time) {
    timespec times[2] = {time, time};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ScanDaemon : public ToolTest {
  protected:
    void SetUp() override {
        if (!kro_test::clamd_available()) {
            GTEST_SKIP() << "clamd, clamdscan or timeout is not installed";
        }
        clamd_ = std::make_unique<kro_test::TestClamd>(dir_.path());
    }

    void start_clamd(bool tcp, const std::string& extra = "", bool alerts = true) {
        std::string failed = clamd_->start(tcp, extra, alerts);
        ASSERT_EQ(failed, "");
    }
    void start_local_clamd(const std::string& extra = "") { start_clamd(false, extra); }
    void start_tcp_clamd(const std::string& extra = "") { start_clamd(true, extra); }

    tool_test::Ran scan(const std::string& path, const std::string& config = "") {
        // No database named: the adapter goes to the daemon of the setting.
        return adapter("SCAN", {"/NOMEM", "/NOPAUSE", "/NOBREAK", path}, "",
                       {"KROSCAN_CLAMAV_DB=",
                        "KROSCAN_CLAMD_CONF=" + (config.empty() ? clamd_->config() : config)});
    }
    std::string log() const { return clamd_->log(); }
    size_t settled(const std::string& part, size_t expected) const {
        return clamd_->settled(part, expected);
    }
    bool logged(const std::string& part) const { return settled(part, 1) > 0; }

    // What SCAN answers on the clamscan way for clean files with no
    // database named: the system's signatures decide, when there are any.
    static int clamscan_answer_for_clean() {
        return tools::database_present(tools::system_database()) ? 0 : 2;
    }

    std::unique_ptr<kro_test::TestClamd> clamd_;
};

TEST_F(ScanDaemon, TheDaemonOfTheSettingScansTheFiles) {
    start_local_clamd();
    put("WORK/GAME.EXE", "a clean program\n");
    EXPECT_EQ(scan("WORK\\*.*").code, 0);
    put("WORK/EICAR.COM", tool_test::eicar());
    EXPECT_EQ(scan("WORK\\*.*").code, 1);
    // The finding is the daemon's: it is in its log.
    EXPECT_TRUE(logged("EICAR.COM: Kro.Test.EICAR")) << log();
}

TEST_F(ScanDaemon, TheDaemonsEncryptedAlertIsUncertifiedNotAVirus) {
    start_local_clamd();
    put("UP/src/GAME.EXE", "a program\n");
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "secret", "../../WORK/LOCKED.ZIP", "GAME.EXE"}, "UP/src")
            .code,
        0);
    EXPECT_EQ(scan("WORK\\*.*").code, 3);
    EXPECT_TRUE(logged("LOCKED.ZIP: Heuristics.Encrypted.Zip FOUND")) << log();
}

// Within one upload's pass, a file judged clean and unchanged since is not
// handed to the daemon again; one changed in any way is. The daemon logs
// one line per file it judged, on its socket or over TCP.
class ScanDaemonRoute : public ScanDaemon, public ::testing::WithParamInterface<bool> {
  protected:
    void start() {
        if (GetParam()) {
            start_tcp_clamd();
        } else {
            start_local_clamd();
        }
    }
    size_t clean_verdicts(size_t expected) const { return settled(": OK\n", expected); }
    size_t findings(size_t expected) const {
        return settled(": Kro.Test.EICAR.UNOFFICIAL FOUND\n", expected);
    }
};

TEST_P(ScanDaemonRoute, AFileJudgedCleanIsNotScannedAgainUntilItChanges) {
    start();
    put("WORK/GAME.EXE", "a clean program\n");
    put("WORK/README.TXT", "read me\n");
    ASSERT_EQ(scan("WORK\\*.*").code, 0);
    ASSERT_EQ(clean_verdicts(2), 2U) << log();
    ASSERT_EQ(scan("WORK\\*.*").code, 0);
    EXPECT_EQ(clean_verdicts(2), 2U) << log();

    // Same size, same modification time, other bytes, in place.
    timespec time = modified_at(at("WORK/GAME.EXE"));
    put("WORK/GAME.EXE", "a CLEAN program\n");
    set_modified_at(at("WORK/GAME.EXE"), time);
    ASSERT_EQ(scan("WORK\\*.*").code, 0);
    EXPECT_EQ(clean_verdicts(3), 3U) << log();

    // The same bytes and time in a new file: another identity.
    time = modified_at(at("WORK/README.TXT"));
    ASSERT_EQ(rename(at("WORK/README.TXT").c_str(), at("OLD.TXT").c_str()), 0);
    put("WORK/README.TXT", "read me\n");
    set_modified_at(at("WORK/README.TXT"), time);
    ASSERT_EQ(scan("WORK\\*.*").code, 0);
    EXPECT_EQ(clean_verdicts(4), 4U) << log();

    // A virus that comes later is found each time; what was judged clean
    // stays judged.
    put("WORK/EICAR.COM", tool_test::eicar());
    EXPECT_EQ(scan("WORK\\*.*").code, 1);
    EXPECT_EQ(scan("WORK\\*.*").code, 1);
    EXPECT_EQ(findings(2), 2U) << log();
    EXPECT_EQ(clean_verdicts(4), 4U) << log();

    // A file named alone is always scanned.
    EXPECT_EQ(scan("WORK\\GAME.EXE").code, 0);
    EXPECT_EQ(clean_verdicts(5), 5U) << log();
}

INSTANTIATE_TEST_SUITE_P(Routes, ScanDaemonRoute, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Tcp" : "LocalSocket");
                         });

// A clamd on another machine cannot read the board's disk: the bytes go to
// it over TCP.
TEST_F(ScanDaemon, ADaemonOnTcpGetsTheFilesBytes) {
    start_tcp_clamd();
    put("WORK/GAME.EXE", "a clean program\n");
    tool_test::Ran ran = scan("WORK\\*.*");
    EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
    EXPECT_EQ(settled("instream(127.0.0.1@", 1), 1U) << log();
    put("WORK/EICAR.COM", tool_test::eicar());
    ran = scan("WORK\\*.*");
    EXPECT_EQ(ran.code, 1) << ran.out << ran.err;
    EXPECT_TRUE(logged("): Kro.Test.EICAR.UNOFFICIAL FOUND")) << log();
    EXPECT_NE(ran.out.find("EICAR.COM: Kro.Test.EICAR.UNOFFICIAL FOUND"), std::string::npos)
        << ran.out;
    // GAME.EXE was judged before: only the new file went.
    EXPECT_EQ(settled("instream(127.0.0.1@", 2), 2U) << log();
    EXPECT_EQ(scan("WORK\\EICAR.COM").code, 1);

    put("UP/src/GAME.EXE", "a program\n");
    ASSERT_EQ(
        host("/usr/bin/zip", {"-q", "-P", "secret", "../../WORK/LOCKED.ZIP", "GAME.EXE"}, "UP/src")
            .code,
        0);
    ASSERT_EQ(unlink(at("WORK/EICAR.COM").c_str()), 0);
    EXPECT_EQ(scan("WORK\\*.*").code, 3);
    EXPECT_TRUE(logged("): Heuristics.Encrypted.Zip FOUND")) << log();
}

// The client ends of the daemon's INSTREAM lines ("instream(ADDRESS@PORT)"),
// in order: one port for every file of one connection.
std::vector<std::string> stream_clients(const std::string& log) {
    std::vector<std::string> clients;
    const std::string mark = "instream(127.0.0.1@";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t from = at + mark.size();
        clients.push_back(log.substr(from, log.find(')', from) - from));
    }
    return clients;
}

// One SCAN is one session on one connection, however many files it hands
// over; the next SCAN opens its own.
TEST_F(ScanDaemon, EveryFileOfOneScanGoesInOneSessionOverTcp) {
    start_tcp_clamd();
    for (const char* name : {"A.TXT", "B.EXE", "C.DOC", "D.DAT", "E.TXT"}) {
        put(std::string("WORK/") + name, std::string("clean ") + name + "\n");
    }
    tool_test::Ran ran = scan("WORK\\*.*");
    EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
    ASSERT_EQ(settled("instream(127.0.0.1@", 5), 5U) << log();
    std::vector<std::string> clients = stream_clients(log());
    ASSERT_EQ(clients.size(), 5U);
    for (const std::string& client : clients) {
        EXPECT_EQ(client, clients[0]) << log();
    }
    for (const char* name : {"A.TXT", "B.EXE", "C.DOC", "D.DAT", "E.TXT"}) {
        EXPECT_NE(ran.out.find(std::string(name) + ": OK\n"), std::string::npos) << ran.out;
    }
    put("WORK/EICAR.COM", tool_test::eicar());
    put("WORK/F.TXT", "clean too\n");
    ran = scan("WORK\\*.*");
    EXPECT_EQ(ran.code, 1) << ran.out << ran.err;
    ASSERT_EQ(settled("instream(127.0.0.1@", 7), 7U) << log();
    clients = stream_clients(log());
    EXPECT_EQ(clients[5], clients[6]) << log();
    EXPECT_NE(clients[5], clients[0]) << log();
    EXPECT_NE(ran.out.find("EICAR.COM: Kro.Test.EICAR.UNOFFICIAL FOUND"), std::string::npos)
        << ran.out;
}

// clamd ends a session after a stream past its own size limit: the files
// it has not answered by then (a request or two went ahead of their
// replies) go to clamscan, as they would with no daemon.
TEST_F(ScanDaemon, ASessionTheDaemonDropsLeavesTheRestToClamscan) {
    start_tcp_clamd("StreamMaxLength 1K\n");
    // The board's copy of the daemon's settings says more than it takes.
    put("board.conf", clamd_->tcp_lines() + "AlertEncrypted yes\nAlertExceedsMax yes\n"
                                            "StreamMaxLength 1M\n");
    put("WORK/A.TXT", "clean\n");
    put("WORK/B.DAT", std::string(2000, 'b'));
    put("WORK/C.TXT", "clean too\n");
    tool_test::Ran ran = scan("WORK\\*.*", at("board.conf"));
    EXPECT_EQ(ran.code, 3) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("B.DAT: INSTREAM size limit exceeded. ERROR\n"), std::string::npos)
        << ran.out;
    EXPECT_NE(ran.err.find(" of 3 files; clamscan judges the rest"), std::string::npos) << ran.err;
    // C.TXT came after the stream that ended the session: clamscan had it,
    // with the system's signatures when there are any.
    EXPECT_EQ(ran.out.find("C.TXT: OK\n") == std::string::npos, clamscan_answer_for_clean() != 0)
        << ran.out;
    if (clamscan_answer_for_clean() != 0) {
        EXPECT_NE(ran.err.find("no virus signatures"), std::string::npos) << ran.err;
    }
}

TEST_F(ScanDaemon, AFilePastTheStreamLimitIsUncertifiedAndNotSent) {
    start_tcp_clamd("StreamMaxLength 1K\n");
    put("WORK/SMALL.TXT", std::string(1024, 's'));
    put("WORK/LARGE.DAT", std::string(1025, 'l'));
    tool_test::Ran ran = scan("WORK\\*.*");
    EXPECT_EQ(ran.code, 3) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("LARGE.DAT: past StreamMaxLength"), std::string::npos) << ran.out;
    EXPECT_EQ(settled("instream(127.0.0.1@", 1), 1U) << log();
    // The daemon's own limit, when the board's copy of its settings says
    // more, is a limit too.
    put("board.conf", clamd_->tcp_lines() + "AlertEncrypted yes\nAlertExceedsMax yes\n"
                                            "StreamMaxLength 1M\n");
    EXPECT_EQ(scan("WORK\\LARGE.DAT", at("board.conf")).code, 3);
}

TEST_F(ScanDaemon, ATcpDaemonWithoutBothAlertsIsNotUsed) {
    start_clamd(true, "", false);
    put("WORK/GAME.EXE", "a clean program\n");
    EXPECT_EQ(scan("WORK\\*.*").code, clamscan_answer_for_clean());
    put("board.conf", clamd_->tcp_lines() + "AlertEncrypted yes\n");
    EXPECT_EQ(scan("WORK\\*.*", at("board.conf")).code, clamscan_answer_for_clean());
    EXPECT_EQ(settled("instream(", 0), 0U) << log();
}

// No daemon on the port, or one that never answers: the clamscan way, in
// bounded time.
TEST_F(ScanDaemon, ATcpDaemonThatDoesNotAnswerLeavesTheScanToClamscan) {
    put("WORK/GAME.EXE", "a clean program\n");
    put("closed.conf",
        tcp_lines(kro_test::free_port()) + "AlertEncrypted yes\nAlertExceedsMax yes\n");
    tool_test::Ran ran = scan("WORK\\*.*", at("closed.conf"));
    EXPECT_EQ(ran.code, clamscan_answer_for_clean()) << ran.err;
    SilentListener silent;
    ASSERT_GT(silent.port, 0);
    put("silent.conf", tcp_lines(silent.port) + "AlertEncrypted yes\nAlertExceedsMax yes\n");
    ran = scan("WORK\\*.*", at("silent.conf"));
    EXPECT_EQ(ran.code, clamscan_answer_for_clean()) << ran.err;
    if (clamscan_answer_for_clean() == 2) {
        EXPECT_NE(ran.err.find("no virus signatures"), std::string::npos) << ran.err;
    }
}

} // namespace
