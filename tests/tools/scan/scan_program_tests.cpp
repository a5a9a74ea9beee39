// The built program on a board with the real adapters and ClamAV: what
// SCAN's answers become in the sysop log, and what the nested pass hands
// the scanner over a whole upload.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/bbs_board.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_clamd.h"
#include "tests/tools/adapter_board.h"
#include "tests/tools/tool_harness.h"

namespace {

class ScanProgram : public tool_test::AdapterBoardTest {
  protected:
    void make(const std::string& name, const std::string& bytes) {
        kro_test::write_file(board_.path("MAKE/" + name), bytes);
    }
    kro_test::RunResult run(const std::string& upload,
                            std::vector<std::string> environment = {"KROSCAN_CLAMAV_DB=" +
                                                                    tool_test::test_signatures()}) {
        return board_.run({"C:\\UP\\" + upload}, environment);
    }
};

// An encrypted archive inside the upload: the upload's own test passes,
// its scan cannot look into the inner archive.
TEST_F(ScanProgram, AnEncryptedMemberNestedIsAnUncertifiedFileNotAVirus) {
    make("GAME.EXE", "a clean game\n");
    make("README.TXT", "read me\r\n");
    ASSERT_EQ(zip({"-q", "-P", "secret", "LOCKED.ZIP", "GAME.EXE"}).code, 0);
    ASSERT_EQ(zip({"-q", "../UP/GAME.ZIP", "LOCKED.ZIP", "README.TXT"}).code, 0);
    kro_test::RunResult result = run("GAME.ZIP");
    std::string log = board_.log();
    EXPECT_EQ(result.exit_status, 2) << log;
    EXPECT_NE(log.find("    SCAN.EXE returned an error code of 3\r\n      Uncertified file\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Virus Detected"), std::string::npos) << log;
}

TEST_F(ScanProgram, TheVirusBesideAnEncryptedMemberIsDetected) {
    make("GAME.EXE", "a clean game\n");
    make("EICAR.COM", tool_test::eicar());
    ASSERT_EQ(zip({"-q", "-P", "secret", "LOCKED.ZIP", "GAME.EXE"}).code, 0);
    ASSERT_EQ(zip({"-q", "../UP/GAME.ZIP", "LOCKED.ZIP", "EICAR.COM"}).code, 0);
    kro_test::RunResult result = run("GAME.ZIP");
    std::string log = board_.log();
    EXPECT_EQ(result.exit_status, 2) << log;
    EXPECT_NE(log.find("    SCAN.EXE returned an error code of 1\r\n      Virus Detected!!\r\n"),
              std::string::npos)
        << log;
}

// Over a whole upload, through the nested pass's scans of the work
// directory, the scanner judges every file once: the nested archives as
// they come out of the upload, their members as they come out of them.
TEST_F(ScanProgram, TheNestedPassHandsTheScannerEachFileOnce) {
    if (!kro_test::clamd_available()) {
        GTEST_SKIP() << "clamd, clamdscan or timeout is not installed";
    }
    kro_test::TempDir daemon_dir("kro-clamd");
    kro_test::TestClamd clamd(daemon_dir.path());
    ASSERT_EQ(clamd.start(false), "");
    std::vector<std::string> outer = {"../UP/GAME.ZIP"};
    std::vector<std::string> members;
    for (int archive = 1; archive <= 4; ++archive) {
        std::string name = "IN" + std::to_string(archive) + ".ZIP";
        std::vector<std::string> words = {"-q", name};
        for (char part : {'A', 'B', 'C'}) {
            std::string member = std::string(1, part) + std::to_string(archive) + ".TXT";
            make(member, "member " + member + "\r\n");
            words.push_back(member);
            members.push_back(member);
        }
        ASSERT_EQ(zip(words).code, 0);
        outer.push_back(name);
        members.push_back(name);
    }
    ASSERT_EQ(zip(outer).code, 0);
    kro_test::RunResult result =
        run("GAME.ZIP", {"KROSCAN_CLAMAV_DB=", "KROSCAN_CLAMD_CONF=" + clamd.config()});
    std::string log = board_.log();
    EXPECT_EQ(result.exit_status, 0) << log << result.err;
    EXPECT_EQ(clamd.settled(": OK\n", members.size()), members.size()) << clamd.log();
    for (const std::string& member : members) {
        EXPECT_EQ(clamd.settled("/" + member + ": OK\n", 1), 1U) << member << "\n" << clamd.log();
    }
}

} // namespace
