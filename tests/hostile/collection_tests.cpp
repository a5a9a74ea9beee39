// A shareware collection: one ZIP holding a couple of hundred small clean
// ZIPs side by side. With the real adapters it passes; the bound of the
// nested search lies on how deep archives nest, not on how many there are.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/hostile/hostile_board.h"
#include "tests/support/fake_tool.h"
#include "tests/support/text_count.h"
#include "tests/support/zip_writer.h"

namespace hostile {
namespace {

using kro_test::count_of;
using kro_test::zip_archive;
using kro_test::ZipMember;

TEST(Collection, TwoHundredFiveArchivesAtOneLevelPass) {
    HostileBoard hostile;
    hostile.use_recorded_adapters();
    constexpr int archives = 205;
    std::vector<ZipMember> collection;
    for (int i = 0; i < archives; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "PACK%03d.ZIP", i);
        collection.push_back(
            {name, zip_archive({{"README.TXT", "pack " + std::to_string(i) + "\r\n"}})});
    }
    collection.push_back({"FILE_ID.DIZ", "a collection of packs\r\n"});
    kro_test::write_file(hostile.upload_dir() + "/PACKS.ZIP", zip_archive(collection));

    const kro_test::RunResult result = hostile.run({"-S", "C:\\UP\\PACKS.ZIP"}, {}, 280);

    expect_no_crash(result);
    const std::string log = hostile.board().log();
    EXPECT_EQ(result.exit_status, 0) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_EQ(count_of(log, "Nested Archive Found!"), static_cast<size_t>(archives));
    EXPECT_EQ(count_of(log, "(*) Passed Virus Scan\r\n"), static_cast<size_t>(archives) + 1);
    EXPECT_EQ(log.find("Too many nested archives"), std::string::npos);
    EXPECT_EQ(entries(hostile.board().path("WORK")), std::vector<std::string>{});
}

} // namespace
} // namespace hostile
