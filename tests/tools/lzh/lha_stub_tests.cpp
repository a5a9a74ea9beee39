// LZH archives behind a self-extractor's stub, taken where lhasa takes
// them: at the first place in the file's first 64 KiB where a method
// stands that starts an archive, the second after an Amiga
// self-extractor's mark. LHA t and LHA e open such an archive; its stub
// goes to the scanner.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"
#include "tools/common/byte_source.h"
#include "tools/lzh/lzh_archive.h"

namespace {

using tool_test::StoredMember;
using tool_test::ToolTest;

const std::vector<StoredMember> game = {{"GAME.EXE", "game\n"}, {"README.TXT", "read me\n"}};

// `size` bytes of a DOS program's look that hold no method.
std::string dos_stub(size_t size) {
    std::string stub = "MZ";
    while (stub.size() < size) {
        stub += "This program extracts the archive behind it.\r\n";
    }
    stub.resize(size);
    return stub;
}

struct Stub {
    std::string title;
    std::string stub;
    bool found = true;     // lhasa, and so the adapter, take the archive behind it
    std::string note = {}; // a part of the note's reasons when the extraction is uncertified
};

std::ostream& operator<<(std::ostream& out, const Stub& c) {
    return out << c.title;
}

std::vector<Stub> stubs() {
    return {
        {"none", "", true},
        {"a_dos_stub", dos_stub(2287), true},
        // PMarc's self-extractor holds "-pms-", which starts nothing; nor
        // does a method lhasa never starts at, such as -lz7-.
        {"methods_that_start_nothing", dos_stub(300) + "-pms- and -lz7- " + dos_stub(100), true},
        // lhasa checks a place with a method two bytes in, 65,543 bytes
        // into the file at the most.
        {"the_last_place_lhasa_looks", dos_stub(65543), true},
        {"one_byte_past_it", dos_stub(65544), false},
        // Behind an Amiga self-extractor's mark the first archive-like
        // header is its own, the second the archive's. The first stays in
        // the stub, where a reader that starts there would find it.
        {"an_amiga_self_extractor",
         dos_stub(100) + "LhASFX V1.2," + tool_test::lzh_archive({{"SFX.BIN", "x"}}, 0), true,
         "LZH member header at offset 112 lies outside"},
    };
}

class LhaStub : public ToolTest, public ::testing::WithParamInterface<Stub> {};

TEST_P(LhaStub, TheArchiveIsTakenWhereLhasaTakesIt) {
    const Stub& c = GetParam();
    const std::string archive = tool_test::lzh_archive(game, 1);
    const std::string upload = c.stub + archive;
    put("UP/SETUP.LZH", upload);
    // lhasa itself finds the members there, or does not.
    const std::string listing = host("/usr/bin/lhasa", {"l", at("UP/SETUP.LZH")}).out;
    ASSERT_EQ(listing.find("README.TXT") != std::string::npos, c.found) << listing;
    tools::ByteSource source(upload);
    EXPECT_EQ(tools::lzh_archive_start(source), c.found ? c.stub.size() : std::string::npos);
    if (!c.found) {
        EXPECT_EQ(adapter("LHA", {"t", "UP\\SETUP.LZH"}).code, 255);
        return;
    }
    EXPECT_EQ(adapter("LHA", {"t", "UP\\SETUP.LZH"}).code, 0);
    const int code = adapter("LHA", {"e", "UP\\SETUP.LZH", "WORK\\"}).code;
    std::string reasons;
    const bool left = uncertified(&reasons);
    if (!c.note.empty()) {
        EXPECT_NE(code, 0);
        EXPECT_NE(reasons.find(c.note), std::string::npos) << reasons;
        return;
    }
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(left) << reasons;
    std::vector<std::pair<std::string, std::string>> expected = {{"GAME.EXE", "game\n"},
                                                                 {"README.TXT", "read me\n"}};
    if (!c.stub.empty()) {
        expected.push_back({"SETUP.STB", c.stub});
    }
    EXPECT_EQ(work_files(), expected);
}

INSTANTIATE_TEST_SUITE_P(Stubs, LhaStub, ::testing::ValuesIn(stubs()),
                         [](const ::testing::TestParamInfo<Stub>& info) {
                             return info.param.title;
                         });

class LhaStubAds : public ToolTest {};

// Ad removal cuts the members out of the archive behind the stub and keeps
// the stub, and what follows the end mark, byte for byte.
TEST_F(LhaStubAds, AdRemovalKeepsTheStubAndTheTail) {
    const std::vector<StoredMember> members = {game[0], {"BBS.AD", "call our board\n"}, game[1]};
    const std::string stub = dos_stub(2287);
    const std::string tail(50, '\x1a');
    put("UP/SETUP.LZH", stub + tool_test::lzh_archive(members, 2) + tail);
    put("KRO-SCAN.ADS", "BBS.AD\r\n");
    EXPECT_EQ(adapter("LHA", {"d", "UP\\SETUP.LZH"}, "KRO-SCAN.ADS").code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/SETUP.LZH")),
              stub + tool_test::lzh_archive({members[0], members[2]}, 2) + tail);
    EXPECT_EQ(host("/usr/bin/lhasa", {"t", at("UP/SETUP.LZH")}).code, 0);
}

// A stub whose last bytes, with the header that would come first once the
// ad is gone, spell a method: lhasa would start four bytes early and read
// nothing of the archive. The archive is kept as it was.
TEST_F(LhaStubAds, AdRemovalThatWouldMoveTheStartIsRefused) {
    // A level 0 header of 104 bytes has an "h" for its size byte.
    const StoredMember kept{std::string(82, 'K'), "kept\n"};
    const std::vector<StoredMember> members = {{"BBS.AD", "call our board\n"}, kept};
    const std::string upload = dos_stub(500) + "-l" + tool_test::lzh_archive(members, 0);
    ASSERT_EQ(tool_test::lzh_archive({kept}, 0)[0], 'h');
    put("UP/SETUP.LZH", upload);
    ASSERT_EQ(adapter("LHA", {"t", "UP\\SETUP.LZH"}).code, 0);
    put("KRO-SCAN.ADS", "BBS.AD\r\n");
    EXPECT_NE(adapter("LHA", {"d", "UP\\SETUP.LZH"}, "KRO-SCAN.ADS").code, 0);
    EXPECT_EQ(kro_test::read_file(at("UP/SETUP.LZH")), upload);
    EXPECT_EQ(tool_test::entries(at("UP")), std::vector<std::string>{"SETUP.LZH"});
}

} // namespace
