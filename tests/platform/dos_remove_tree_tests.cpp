// remove_tree: a whole tree goes, read-only parts too; a symlink anywhere
// is removed itself and what it points to stays.

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "tests/platform/dos_test_support.h"

namespace {

using dos_test::dos_syntax;
using dos_test::DosFixture;
using kro_test::make_directory;
using kro_test::read_file;
using kro_test::write_file;

// Each test builds a small tree with host paths from at(), names the same place to remove_tree
// through dos(), then looks at the host again with there() and read_file(). Setup and checks thus
// bypass the DOS layer, apart from one search made through it on purpose. The base fixture resets
// the directory index and dos::error before each test.
class DosRemoveTree : public DosFixture {
  protected:
    // Only the directory part is converted, so callers write the separators in `name` as
    // backslashes themselves.
    std::string dos(const std::string& name) const { return dos_syntax(dir_.path()) + "\\" + name; }
    // lstat, not stat: a link left behind counts as there even when its target is gone.
    bool there(const std::string& name) const {
        struct stat st {};
        return ::lstat(at(name).c_str(), &st) == 0;
    }
};

TEST_F(DosRemoveTree, RemovesEverythingBelowAndNeverFollowsALink) {
    make_directory(at("outside"));
    write_file(at("outside/KEEP.TXT"), "kept");
    make_directory(at("WORK"));
    write_file(at("WORK/MEMBER.TXT"), "a member beside the state");
    make_directory(at("WORK/.kroscan"));
    write_file(at("WORK/.kroscan/ledger"), "12 3\n");
    make_directory(at("WORK/.kroscan/deep"));
    make_directory(at("WORK/.kroscan/deep/deeper"));
    write_file(at("WORK/.kroscan/deep/deeper/note"), "uncertified");
    ASSERT_EQ(::chmod(at("WORK/.kroscan/deep/deeper/note").c_str(), 0444), 0);
    // Comes last because a directory without write permission takes no new entries from an
    // ordinary user; for the same reason its note cannot be unlinked until the mode is changed.
    ASSERT_EQ(::chmod(at("WORK/.kroscan/deep/deeper").c_str(), 0500), 0);
    ASSERT_EQ(::symlink(at("outside").c_str(), at("WORK/.kroscan/to-outside").c_str()), 0);
    ASSERT_EQ(::symlink(at("outside/KEEP.TXT").c_str(), at("WORK/.kroscan/file-link").c_str()), 0);

    EXPECT_EQ(dos::remove_tree(dos("WORK\\.kroscan").c_str()), 0);

    EXPECT_FALSE(there("WORK/.kroscan"));
    EXPECT_EQ(read_file(at("outside/KEEP.TXT")), "kept");
    EXPECT_EQ(read_file(at("WORK/MEMBER.TXT")), "a member beside the state");
    // Gone for the layer's own searches at once as well.
    dos::FindData found;
    ASSERT_EQ(dos::findfirst(dos("WORK\\*.*").c_str(), found, 0x37), 0);
    EXPECT_STREQ(found.name, "MEMBER.TXT");
    // A stale .kroscan entry would turn up here or as the first match.
    EXPECT_EQ(dos::findnext(found), -1);
}

TEST_F(DosRemoveTree, ALinkInPlaceOfTheTreeIsRemovedItself) {
    make_directory(at("outside"));
    write_file(at("outside/KEEP.TXT"), "kept");
    make_directory(at("WORK"));
    ASSERT_EQ(::symlink(at("outside").c_str(), at("WORK/.kroscan").c_str()), 0);

    EXPECT_EQ(dos::remove_tree(dos("WORK\\.kroscan").c_str()), 0);

    EXPECT_FALSE(there("WORK/.kroscan"));
    EXPECT_EQ(read_file(at("outside/KEEP.TXT")), "kept");
}

TEST_F(DosRemoveTree, NothingThereIsNothingLeftAndNoParentIsEverTaken) {
    make_directory(at("WORK"));
    EXPECT_EQ(dos::remove_tree(dos("WORK\\.kroscan").c_str()), 0);
    // A missing parent counts as success too, just like a missing tree.
    EXPECT_EQ(dos::remove_tree(dos("NOWHERE\\.kroscan").c_str()), 0);
    // This names the test's own temporary directory, and the next call names WORK itself; both
    // must be refused.
    EXPECT_EQ(dos::remove_tree(dos("WORK\\..").c_str()), -1);
    EXPECT_EQ(dos::remove_tree(dos("WORK\\.").c_str()), -1);
    EXPECT_TRUE(there("WORK"));
}

} // namespace
