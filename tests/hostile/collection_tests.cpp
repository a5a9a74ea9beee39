// A shareware collection: one ZIP holding a couple of hundred small clean
// ZIPs side by side. With the real adapters it passes; the bound of the
// nested search lies on how deep archives nest, not on how many there are,
// and the bound of its time on the upload's own time limit.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "tests/hostile/hostile_board.h"
#include "tests/support/fake_tool.h"
#include "tests/support/text_count.h"
#include "tests/support/zip_writer.h"

namespace hostile {
namespace {

using kro_test::count_of;
using kro_test::zip_archive;
using kro_test::ZipMember;

// One ZIP of `archives` small clean ZIPs and a description.
std::string collection_of(int archives) {
    std::vector<ZipMember> collection;
    for (int i = 0; i < archives; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", i % 1000);
        const std::string name = std::string("PACK") + number + ".ZIP";
        collection.push_back(
            {name, zip_archive({{"README.TXT", "pack " + std::to_string(i) + "\r\n"}})});
    }
    collection.push_back({"FILE_ID.DIZ", "a collection of packs\r\n"});
    return zip_archive(collection);
}

// The processes whose environment holds `entry`: what a run that was given
// it left running (its tools inherit the environment).
std::vector<std::string> processes_with(const std::string& entry) {
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        ADD_FAILURE() << "no /proc";
        return found;
    }
    while (const dirent* process = readdir(proc)) {
        const std::string pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == std::to_string(getpid())) {
            continue;
        }
        const std::string environment = kro_test::read_file("/proc/" + pid + "/environ");
        if (environment.find(entry + '\0') != std::string::npos) {
            found.push_back(pid + " " + kro_test::read_file("/proc/" + pid + "/comm"));
        }
    }
    closedir(proc);
    return found;
}

TEST(Collection, TwoHundredFiveArchivesAtOneLevelPass) {
    HostileBoard hostile;
    hostile.use_recorded_adapters();
    constexpr int archives = 205;
    kro_test::write_file(hostile.upload_dir() + "/PACKS.ZIP", collection_of(archives));

    const kro_test::RunResult result = hostile.run({"-S", "C:\\UP\\PACKS.ZIP"}, {}, 280);

    expect_no_crash(result);
    const std::string log = hostile.board().log();
    EXPECT_EQ(result.exit_status, 0) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_EQ(count_of(log, "Nested Archive Found!"), static_cast<size_t>(archives));
    EXPECT_EQ(count_of(log, "(*) Passed Virus Scan\r\n"), static_cast<size_t>(archives) + 1);
    EXPECT_EQ(log.find("Too many nested archives"), std::string::npos);
    EXPECT_EQ(entries(hostile.board().path("WORK")), std::vector<std::string>{});
}

// With a full signature database every archive of a collection takes
// seconds; here every adapter starts a fifth of a second late, so the
// collection takes far longer than the upload may. Past the upload's time
// its tools are stopped and no more are run: the upload ends uncertified,
// never clean, and nothing of the run is left running.
TEST(Collection, PastTheUploadsTimeEndsUncertifiedWithNothingLeftRunning) {
    HostileBoard hostile;
    for (const char* tool : {"ARJ", "PKZIP", "PKUNZIP", "LHA", "ZOO", "SCAN"}) {
        kro_test::write_script(
            hostile.board().tools(), tool,
            "sleep 0.2\nexec " + kro_test::shell_quote(std::string(KROSCAN_TOOL_DIR) + "/" + tool) +
                " \"$@\"");
    }
    constexpr int archives = 60;
    const std::string upload = collection_of(archives);
    kro_test::write_file(hostile.upload_dir() + "/PACKS.ZIP", upload);
    const std::string mark = "KROSCAN_TEST_RUN=" + std::to_string(getpid()) + "-collection";

    const kro_test::RunResult result =
        hostile.run({"-S", "C:\\UP\\PACKS.ZIP"}, {"KROSCAN_UPLOAD_TIMEOUT=2", mark}, 120);

    expect_no_crash(result);
    EXPECT_FALSE(result.timed_out);
    const std::string log = hostile.board().log();
    EXPECT_NE(result.exit_status, 0) << log;
    // Either the scan that the time cut short, or the next tool that found
    // the time spent, failed the upload.
    const bool uncertified = log.find("      Uncertified file\r\n") != std::string::npos;
    const bool test_refused = log.find("<255> Failed Crc\r\n") != std::string::npos;
    EXPECT_TRUE(uncertified || test_refused) << log;
    EXPECT_LT(count_of(log, "Nested Archive Found!"), static_cast<size_t>(archives)) << log;
    EXPECT_EQ(log.find("(*) PACKS.ZIP, No savings"), std::string::npos) << log;
    EXPECT_EQ(processes_with(mark), std::vector<std::string>{});
    EXPECT_EQ(kro_test::read_file(hostile.upload_dir() + "/PACKS.ZIP"), upload);
}

} // namespace
} // namespace hostile
