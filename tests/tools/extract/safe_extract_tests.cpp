// Safe extraction: the plain names members reach the work directory
// under (an archive's kind added where its name hides it), and the copy of
// an archive that a failed extraction leaves for SCAN.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/embedded_archives.h"
#include "tests/tools/tool_harness.h"
#include "tools/extract/safe_extract.h"

namespace {

TEST(PlainName, KeepsOnlyAPlainFileName) {
    EXPECT_EQ(tools::plain_name("../../x"), "x");
    EXPECT_EQ(tools::plain_name("..\\..\\x"), "x");
    EXPECT_EQ(tools::plain_name("/abs/x"), "x");
    EXPECT_EQ(tools::plain_name("C:EVIL.EXE"), "EVIL.EXE");
    EXPECT_EQ(tools::plain_name(".."), "MEMBER");
    EXPECT_EQ(tools::plain_name("a/"), "MEMBER");
    EXPECT_EQ(tools::plain_name(".hidden"), "hidden");
    EXPECT_EQ(tools::plain_name("a\nb"), "a_b");
    // Only an extension: the kind stays visible to the nested search.
    EXPECT_EQ(tools::plain_name(".ZOO"), "MEMBER.ZOO");
    EXPECT_EQ(tools::plain_name("sub/..arj"), "MEMBER.arj");
}

std::string zoo_of_a_game() {
    return tool_test::zoo_archive({tool_test::StoredMember{.name = "GAME.COM", .data = "MZ"}});
}

std::string lzh_of_a_game() {
    return tool_test::lzh_archive({tool_test::StoredMember{.name = "GAME.COM", .data = "MZ"}}, 1);
}

// A member's name as it reaches the work directory, by what it holds.
struct SettleCase {
    const char* label;
    const char* name; // as the archive stores it
    std::function<std::string()> make;
    const char* settled; // the host name in the work directory
};

std::ostream& operator<<(std::ostream& out, const SettleCase& c) {
    return out << c.label;
}

class SettledName : public ::testing::TestWithParam<SettleCase> {};

// The nested search knows a file's kind by its name alone: a member that
// holds an archive its name hides gets that kind's extension, so that it
// is opened with the archiver that extracts it.
TEST_P(SettledName, SaysTheKindOfTheArchiveItHolds) {
    const SettleCase& c = GetParam();
    kro_test::TempDir dir("kro-settle");
    kro_test::make_directory(dir / "WORK");
    kro_test::write_file(dir / "member", c.make());
    ASSERT_EQ(tools::move_unique(dir / "member", dir / "WORK", c.name), 0);
    EXPECT_EQ(tool_test::entries(dir / "WORK"), std::vector<std::string>{c.settled});
}

INSTANTIATE_TEST_SUITE_P(
    Members, SettledName,
    ::testing::Values(
        SettleCase{"ZooNamedAsData", "GAME.DAT", zoo_of_a_game, "GAME.DAT.ZOO"},
        SettleCase{"LzhSelfExtractor", "INSTALL.EXE",
                   [] { return tool_test::dos_stub(1500) + lzh_of_a_game(); }, "INSTALL.EXE.LZH"},
        SettleCase{
            "ZipSelfExtractor", "INSTALL.EXE",
            [] {
                return tool_test::dos_stub(1500) + kro_test::zip_archive({{"GAME.COM", "MZ"}});
            },
            "INSTALL.EXE.ZIP"},
        SettleCase{"ZipWithoutAnExtension", "README",
                   [] {
                       return kro_test::zip_archive({{"GAME.COM", "MZ"}});
                   },
                   "README.ZIP"},
        // The alias DOS sees a long name through keeps its last extension.
        SettleCase{"ZipUnderALongNameEndingInZip", "the game archive.zip",
                   [] {
                       return kro_test::zip_archive({{"GAME.COM", "MZ"}});
                   },
                   "the game archive.zip"},
        SettleCase{"ZipUnderALongNameEndingInData", "game.zip.data",
                   [] {
                       return kro_test::zip_archive({{"GAME.COM", "MZ"}});
                   },
                   "game.zip.data.ZIP"},
        SettleCase{"ZooNamedAsZoo", "GAME.ZOO", zoo_of_a_game, "GAME.ZOO"},
        SettleCase{"LzhNamedAsLzhBehindAStub", "GAME.LZH",
                   [] { return tool_test::dos_stub(1500) + lzh_of_a_game(); }, "GAME.LZH"},
        // Only the kinds the nested search opens: an ARC stays as it is
        // named (SCAN judges it), and so does a file that holds nothing.
        SettleCase{"ArcNamedAsData", "OLD.DAT",
                   [] {
                       return tool_test::arc_archive({{"GAME.COM", "MZ"}});
                   },
                   "OLD.DAT"},
        SettleCase{"PlainProgram", "GAME.EXE", [] { return tool_test::dos_stub(4000); },
                   "GAME.EXE"}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.label); });

TEST(SettledName, IsMadeUniqueWithTheKindKept) {
    kro_test::TempDir dir("kro-settle");
    kro_test::make_directory(dir / "WORK");
    for (int i = 0; i < 2; ++i) {
        kro_test::write_file(dir / "member", zoo_of_a_game());
        ASSERT_EQ(tools::move_unique(dir / "member", dir / "WORK", "GAME.DAT"), 0);
    }
    EXPECT_EQ(tool_test::entries(dir / "WORK"),
              (std::vector<std::string>{"GAME.DAT.ZOO", "GAME.D~1.ZOO"}));
}

// Whatever mode the archive gave a member, it reaches the work directory
// readable by the scanner and removable, as every other file there.
TEST(SettledName, TakesTheModeOfTheWorkDirectory) {
    kro_test::TempDir dir("kro-settle");
    kro_test::make_directory(dir / "WORK");
    const mode_t stored[] = {0400, 0755, 0200, 0644};
    for (mode_t mode : stored) {
        const std::string name = "M" + std::to_string(mode) + ".TXT";
        kro_test::write_file(dir / "member", "text");
        ASSERT_EQ(::chmod((dir / "member").c_str(), mode), 0);
        ASSERT_EQ(tools::move_unique(dir / "member", dir / "WORK", name), 0);
        struct stat info {};
        ASSERT_EQ(::stat((dir / "WORK/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 07777, 0644U) << name;
    }
}

// Copies BIG.ZIP into WORK under a file size limit far below its size,
// as a full disk would stop it; exits 0 when the copy failed and left
// nothing behind.
[[noreturn]] void copy_past_the_disk(const kro_test::TempDir& dir) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit small{};
    small.rlim_cur = 4096;
    small.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const int kept = tools::keep_archive_copy(dir / "BIG.ZIP", dir / "WORK");
    _exit(kept == -1 && tool_test::entries(dir / "WORK").empty() ? 0 : 1);
}

// A copy of the archive that cannot be written whole is not left behind
// as if it were one.
TEST(KeepArchiveCopy, ACopyCutShortIsRemoved) {
    kro_test::TempDir dir("kro-copy");
    kro_test::make_directory(dir / "WORK");
    kro_test::write_file(dir / "BIG.ZIP", std::string(64U << 10, 'z'));
    EXPECT_EXIT(copy_past_the_disk(dir), ::testing::ExitedWithCode(0), "");
}

} // namespace
