// Why an adapter failed reaches the sysop: the system log (ident kro-scan)
// and the notes file an event program shows on the board's console, while
// the adapter's standard error stays as it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"

namespace kro_test {
namespace {

// A datagram socket standing for /dev/log.
class FakeSyslog {
  public:
    // Binding creates the socket's file, so the object must exist before the adapter runs, or its
    // message has nowhere to go. The address is zeroed first and at most all but one byte of
    // sun_path is copied, which keeps the path terminated. EXPECT is used since ASSERT returns
    // from the function, which a constructor does not allow.
    explicit FakeSyslog(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~FakeSyslog() { close(fd_); }
    // Takes every waiting message off the socket without blocking; call it after run_program has
    // returned, and only once per run, as a second call finds just what came since. Each recv
    // gives one datagram, so one element is one log message, cut at 2048 bytes if longer.
    std::vector<std::string> messages() const {
        std::vector<std::string> got;
        char buffer[2048];
        for (;;) {
            const ssize_t size = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (size <= 0) {
                return got;
            }
            got.emplace_back(buffer, static_cast<size_t>(size));
        }
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// The temporary directory is made when the test runs, after these cases are built, hence the {}
// marks. Only the first {} in a word or in `said` is replaced.
struct NoticeCase {
    const char* label;
    const char* tool;
    std::vector<std::string> words; // with {} for the temporary directory
    const char* said;               // the line the sysop must get, after "kro-scan[pid]: "
};

std::ostream& operator<<(std::ostream& out, const NoticeCase& c) {
    return out << c.label;
}

class SysopNotice : public ::testing::TestWithParam<NoticeCase> {};

// One expected line is checked in three places: standard error holds it without the tool's name,
// the log holds it after its header, and the notes hold it alone with a line end.
TEST_P(SysopNotice, ReachesTheSystemLogAndTheNotes) {
    const NoticeCase& c = GetParam();
    TempDir dir("kro-notice");
    FakeSyslog log(dir / "log");
    RunSpec spec;
    spec.program = std::string(KROSCAN_TOOL_DIR) + "/" + c.tool;
    spec.argv0 = c.tool;
    for (std::string word : c.words) {
        if (const size_t at = word.find("{}"); at != std::string::npos) {
            word.replace(at, 2, dir.path());
        }
        spec.arguments.push_back(word);
    }
    spec.environment = base_environment();
    // This directory is never made, which is what makes the SCAN case fail; the PKUNZIP case fails
    // on its missing archive instead.
    spec.environment.push_back("KROSCAN_CLAMAV_DB=" + (dir / "no-such-db"));
    spec.environment.push_back("KROSCAN_SYSLOG_SOCKET=" + (dir / "log"));
    spec.environment.push_back("KROSCAN_TOOL_NOTES=" + (dir / "notes"));

    const RunResult run = run_program(spec);

    std::string said = c.said;
    if (const size_t at = said.find("{}"); at != std::string::npos) {
        said.replace(at, 2, dir.path());
    }
    // For standard error below, the text is cut two past the first colon, so "SCAN: no virus..."
    // is searched for as "no virus...".
    EXPECT_NE(run.exit_status, 0);
    // The adapter's own standard error is unchanged.
    EXPECT_NE(run.err.find(said.substr(said.find(':') + 2)), std::string::npos) << run.err;
    const std::vector<std::string> messages = log.messages();
    ASSERT_EQ(messages.size(), 1u) << run.err;
    // In syslog's coding 12 is facility 1 (user) times 8 plus severity 4 (warning). rfind from
    // position 0 tests for a prefix only.
    EXPECT_EQ(messages[0].rfind("<12>", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(" kro-scan["), std::string::npos) << messages[0];
    // What stands before "]: " changes from run to run, such as the process id, so only the rest
    // is compared, and exactly: a line end in the datagram would fail here.
    EXPECT_EQ(messages[0].substr(messages[0].find("]: ") + 3), said);
    EXPECT_EQ(read_file(dir / "notes"), said + "\n");
}

// No name generator is given, so googletest numbers these cases; the labels hold blanks, which
// test names may not.
INSTANTIATE_TEST_SUITE_P(
    Failures, SysopNotice,
    ::testing::Values(
        NoticeCase{"no signatures",
                   "SCAN",
                   {"/NOMEM", "/NOPAUSE", "/NOBREAK", "{}/"},
                   "SCAN: no virus signatures at {}/no-such-db; set KROSCAN_CLAMAV_DB or run "
                   "freshclam"},
        NoticeCase{"archive missing",
                   "PKUNZIP",
                   {"-t", "{}/GONE.ZIP"},
                   "PKUNZIP: {}/GONE.ZIP: archive not found"}));

// The scanned directory holds nothing but the log's socket at this point, and that must not count
// as a failure. The notes file must not even be created, since an empty one would fail the last
// check.
TEST(SysopNoticeQuiet, ASuccessSaysNothing) {
    TempDir dir("kro-notice");
    FakeSyslog log(dir / "log");
    RunSpec spec;
    spec.program = std::string(KROSCAN_TOOL_DIR) + "/SCAN";
    spec.argv0 = "SCAN";
    spec.arguments = {"/NOMEM", "/NOPAUSE", "/NOBREAK", dir.path() + "/"};
    spec.environment = base_environment();
    spec.environment.push_back("KROSCAN_CLAMAV_DB=" + test_signatures());
    spec.environment.push_back("KROSCAN_SYSLOG_SOCKET=" + (dir / "log"));
    spec.environment.push_back("KROSCAN_TOOL_NOTES=" + (dir / "notes"));

    const RunResult run = run_program(spec);

    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(file_exists(dir / "notes"));
}

// The event names the virus in its quarantine record from SCAN's line in
// the notes; ClamAV's report itself goes to the held screen.
TEST(SysopNoticeFinding, AVirusFoundReachesTheNotesByName) {
    // The files to scan get a directory of their own, apart from the socket and the notes.
    TempDir dir("kro-notice");
    FakeSyslog log(dir / "log");
    make_directory(dir / "WORK");
    write_file(dir / "WORK/EICAR.COM", eicar());
    write_file(dir / "WORK/CLEAN.TXT", "nothing to find\r\n");
    RunSpec spec;
    spec.program = std::string(KROSCAN_TOOL_DIR) + "/SCAN";
    spec.argv0 = "SCAN";
    spec.arguments = {"/NOMEM", "/NOPAUSE", "/NOBREAK", dir.path() + "/WORK/*.*"};
    spec.environment = base_environment();
    spec.environment.push_back("KROSCAN_CLAMAV_DB=" + test_signatures());
    spec.environment.push_back("KROSCAN_SYSLOG_SOCKET=" + (dir / "log"));
    spec.environment.push_back("KROSCAN_TOOL_NOTES=" + (dir / "notes"));

    const RunResult run = run_program(spec);

    // Status 1 reports a finding, where the quiet test above expects 0 for no finding. Comparing
    // the whole notes file also proves that CLEAN.TXT got no line.
    EXPECT_EQ(run.exit_status, 1) << run.err;
    const std::string line = "SCAN: found Kro.Test.EICAR.UNOFFICIAL in " + (dir / "WORK/EICAR.COM");
    EXPECT_EQ(read_file(dir / "notes"), line + "\n");
    const std::vector<std::string> messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].substr(messages[0].find("]: ") + 3), line);
    EXPECT_NE(run.out.find("EICAR.COM: Kro.Test.EICAR.UNOFFICIAL FOUND"), std::string::npos)
        << run.out;
}

} // namespace
} // namespace kro_test
