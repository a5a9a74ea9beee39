// Safe extraction: the plain names members reach the work directory
// under, and the copy of an archive that a failed extraction leaves for
// SCAN.

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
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
