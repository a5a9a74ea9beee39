// Comment stamping and ad removal on an ARJ archive with a self-extractor's
// stub in front or bytes behind its end: arj rewrites only the archive, and
// the result keeps the stub and the tail byte for byte around it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"

namespace {

using tool_test::ToolTest;

// A DOS program's look of `size` bytes.
std::string dos_stub(size_t size) {
    std::string stub = "MZ";
    while (stub.size() < size) {
        stub += "This program extracts the archive behind it.\r\n";
    }
    stub.resize(size);
    return stub;
}

struct Around {
    std::string title;
    std::string stub;
    std::string tail;
};

std::ostream& operator<<(std::ostream& out, const Around& c) {
    return out << c.title;
}

class ArjAround : public ToolTest, public ::testing::WithParamInterface<Around> {
  protected:
    // UP/SETUP.ARJ: the stub, GAME.EXE, BBS.AD and README.TXT stored by
    // arj, the tail.
    void make_setup() {
        put("UP/src/GAME.EXE", "game\n");
        put("UP/src/BBS.AD", "call our board\n");
        put("UP/src/README.TXT", "read me\n");
        ASSERT_EQ(host("/usr/bin/arj",
                       {"a", "-m0", "-y", "../PLAIN.ARJ", "GAME.EXE", "BBS.AD", "README.TXT"},
                       "UP/src")
                      .code,
                  0);
        kro_test::remove_tree(at("UP/src"));
        const std::string plain = kro_test::read_file(at("UP/PLAIN.ARJ"));
        unlink(at("UP/PLAIN.ARJ").c_str());
        put("UP/SETUP.ARJ", GetParam().stub + plain + GetParam().tail);
    }
    // The result still has the stub in front and the tail behind, arj tests
    // it whole, and it extracts certified, the stub and tail to the scanner.
    void expect_kept_around(const std::vector<std::string>& members) {
        const Around& c = GetParam();
        const std::string result = kro_test::read_file(at("UP/SETUP.ARJ"));
        ASSERT_GE(result.size(), c.stub.size() + c.tail.size());
        EXPECT_EQ(result.substr(0, c.stub.size()), c.stub);
        EXPECT_EQ(result.substr(result.size() - c.tail.size()), c.tail);
        EXPECT_EQ(host("/usr/bin/arj", {"t", at("UP/SETUP.ARJ"), "-y"}).code, 0);
        EXPECT_EQ(adapter("ARJ", {"e", "-y", "UP\\SETUP.ARJ", "WORK\\"}).code, 0);
        EXPECT_FALSE(uncertified());
        std::vector<std::string> names;
        std::string uncovered;
        for (const auto& file : work_files()) {
            if (file.first == "SETUP.STB") {
                uncovered = file.second;
            } else {
                names.push_back(file.first);
            }
        }
        EXPECT_EQ(names, members);
        EXPECT_EQ(uncovered, c.stub + c.tail);
    }
};

TEST_P(ArjAround, StampingKeepsWhatIsAroundTheArchive) {
    make_setup();
    ASSERT_FALSE(HasFailure());
    put("TEXT/KRO-SCAN.CMT", "Checked by our board\r\n");
    EXPECT_EQ(adapter("ARJ", {"C", "-zTEXT\\KRO-SCAN.CMT", "UP\\SETUP.ARJ"}).code, 0);
    EXPECT_NE(host("/usr/bin/arj", {"l", at("UP/SETUP.ARJ")}).out.find("Checked by our board"),
              std::string::npos);
    expect_kept_around({"BBS.AD", "GAME.EXE", "README.TXT"});
}

TEST_P(ArjAround, AdRemovalKeepsWhatIsAroundTheArchive) {
    make_setup();
    ASSERT_FALSE(HasFailure());
    put("KRO-SCAN.ADS", "BBS.AD\r\n");
    EXPECT_EQ(adapter("ARJ", {"d", "UP\\SETUP.ARJ", "!KRO-SCAN.ADS"}).code, 0);
    expect_kept_around({"GAME.EXE", "README.TXT"});
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ArjAround,
    ::testing::Values(Around{"a_stub", dos_stub(2287), ""},
                      Around{"padding_behind", "", std::string(100, '\x1a')},
                      Around{"a_stub_and_padding", dos_stub(30000), std::string(37, '\x1a')}),
    [](const ::testing::TestParamInfo<Around>& info) { return info.param.title; });

} // namespace
