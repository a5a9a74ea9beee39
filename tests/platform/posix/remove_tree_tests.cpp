// The tree remover: a whole tree goes, directories it may not read or
// write included; a link anywhere is removed itself and what it names
// stays, also when a directory becomes a link while the removal runs.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/remove_tree.h"
#include "tests/platform/posix/posix_fixture.h"

namespace {

// The one moment a swap can lead a remover astray is between its look at
// an entry and its opening of it. To put the swap exactly there, this
// test binary's own fstatat does it once when armed: right after the
// remover has seen `victim` as a directory, `victim` is moved away and a
// link to `link_to` put in its place.
struct Swap {
    std::string victim;
    std::string moved_to;
    std::string link_to;
    bool swapped = false;
};
Swap* armed_swap = nullptr;

} // namespace

extern "C" int fstatat(int dir_fd, const char* name, struct stat* info, int flags) noexcept {
    using Real = int (*)(int, const char*, struct stat*, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fstatat"));
    const int result = real(dir_fd, name, info, flags);
    Swap* swap = armed_swap;
    if (result == 0 && swap != nullptr && !swap->swapped && S_ISDIR(info->st_mode) &&
        swap->victim == name) {
        swap->swapped = true;
        if (renameat(dir_fd, name, AT_FDCWD, swap->moved_to.c_str()) != 0 ||
            symlinkat(swap->link_to.c_str(), dir_fd, name) != 0) {
            swap->swapped = false;
        }
    }
    return result;
}

namespace {

using kro_test::file_exists;
using kro_test::make_directory;
using kro_test::read_file;
using kro_test::write_file;
using posix_test::PosixDir;

constexpr uid_t nobody = 65534;

class RemoveTree : public PosixDir {
  protected:
    void SetUp() override {
        make_directory(at("outside"));
        write_file(at("outside/KEEP.TXT"), "kept");
        make_directory(at("WORK"));
        write_file(at("WORK/MEMBER.TXT"), "member");
        make_directory(at("WORK/deep"));
        make_directory(at("WORK/deep/deeper"));
        write_file(at("WORK/deep/deeper/note"), "note");
        ASSERT_EQ(::symlink(at("outside").c_str(), at("WORK/to-outside").c_str()), 0);
        ASSERT_EQ(::symlink(at("outside/KEEP.TXT").c_str(), at("WORK/deep/file-link").c_str()), 0);
    }
    void TearDown() override { armed_swap = nullptr; }

    bool there(const std::string& name) const {
        struct stat info {};
        return ::lstat(at(name).c_str(), &info) == 0;
    }
    void expect_outside_kept() const {
        EXPECT_EQ(read_file(at("outside/KEEP.TXT")), "kept");
        EXPECT_EQ(names_in("outside"), std::vector<std::string>{"KEEP.TXT"});
    }
};

TEST_F(RemoveTree, RemovesEverythingBelowAndNeverFollowsALink) {
    ASSERT_EQ(::chmod(at("WORK/deep/deeper/note").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(at("WORK/deep/deeper").c_str(), 0500), 0);
    EXPECT_EQ(posix::remove_tree(at("WORK")), 0);
    EXPECT_FALSE(there("WORK"));
    expect_outside_kept();
}

TEST_F(RemoveTree, ALinkInPlaceOfTheTreeIsRemovedItself) {
    ASSERT_EQ(::symlink(at("outside").c_str(), at("LINKED").c_str()), 0);
    EXPECT_EQ(posix::remove_tree(at("LINKED")), 0);
    EXPECT_FALSE(there("LINKED"));
    expect_outside_kept();
}

TEST_F(RemoveTree, NothingThereIsNothingLeftAndNoParentIsTaken) {
    EXPECT_EQ(posix::remove_tree(at("NONE")), 0);
    EXPECT_EQ(posix::remove_tree(at("NOWHERE/NONE")), 0);
    for (const char* name : {"WORK/.", "WORK/..", "WORK/deep/.."}) {
        errno = 0;
        EXPECT_EQ(posix::remove_tree(at(name)), -1) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    EXPECT_TRUE(there("WORK/deep/deeper/note"));
}

// A directory swapped for a link to `outside` after the remover looked at
// it: the remover fails on it (ENOTDIR: no directory there now) and removes nothing it names.
TEST_F(RemoveTree, ADirectorySwappedForALinkMidRemovalLeadsNowhere) {
    Swap swap{"deeper", at("moved-away"), at("outside")};
    armed_swap = &swap;
    errno = 0;
    const int removed = posix::remove_tree(at("WORK"));
    const int failure = errno;
    armed_swap = nullptr;
    ASSERT_TRUE(swap.swapped);
    EXPECT_EQ(removed, -1);
    EXPECT_EQ(failure, ENOTDIR);
    expect_outside_kept();
    EXPECT_EQ(read_file(at("moved-away/note")), "note");
    // What was no part of the swap went as it should.
    EXPECT_FALSE(there("WORK/MEMBER.TXT"));
    EXPECT_FALSE(there("WORK/to-outside"));
}

// Deeper than the DOS layer's limit, as deep as an archiver can make a
// tree by path.
TEST_F(RemoveTree, ATreeGoesWhateverItsDepthUnlessALimitIsSet) {
    std::string deep = "WORK";
    for (int level = 0; level < 300; ++level) {
        deep += "/d";
        make_directory(at(deep));
    }
    write_file(at(deep + "/bottom"), "bottom");

    errno = 0;
    EXPECT_EQ(posix::remove_tree(at("WORK"), 128), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(there(deep + "/bottom"));

    EXPECT_EQ(posix::remove_tree(at("WORK")), 0);
    EXPECT_FALSE(there("WORK"));
}

// Runs `body` in a child that permissions bind: as nobody, who is given
// the test's directory, when the tests run as root. Returns its exit code,
// 77 when that user cannot reach the directory.
int without_privilege(const std::string& dir, const std::function<int()>& body) {
    if (::geteuid() == 0) {
        const auto give = [](const char* path, const struct stat*, int, struct FTW*) {
            return ::lchown(path, nobody, nobody);
        };
        if (::nftw(dir.c_str(), give, 16, FTW_PHYS) != 0) {
            return -1;
        }
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Dumpable again after the change of user, as a program started as
        // that user is: the host's own descriptor links under /proc stay its.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 ||
                                 ::setuid(nobody) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0)) {
            ::_exit(76);
        }
        ::_exit(::access(dir.c_str(), W_OK | X_OK) != 0 ? 77 : body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST_F(RemoveTree, OpensUpDirectoriesItMayNotReadWriteOrSearch) {
    make_directory(at("WORK/unreadable"));
    write_file(at("WORK/unreadable/inside"), "x");
    make_directory(at("WORK/unreadable/below"));
    write_file(at("WORK/unreadable/below/more"), "y");
    make_directory(at("WORK/read-only"));
    write_file(at("WORK/read-only/inside"), "z", 0444);
    make_directory(at("WORK/search-only"));
    write_file(at("WORK/search-only/inside"), "w");
    ASSERT_EQ(::chmod(at("WORK/unreadable").c_str(), 0000), 0);
    ASSERT_EQ(::chmod(at("WORK/read-only").c_str(), 0500), 0);
    ASSERT_EQ(::chmod(at("WORK/search-only").c_str(), 0100), 0);

    const std::string work = at("WORK");
    const int code =
        without_privilege(dir_.path(), [&] { return posix::remove_tree(work) == 0 ? 0 : errno; });
    if (code == 77) {
        GTEST_SKIP() << "an unprivileged user cannot reach " << dir_.path();
    }
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(there("WORK"));
    expect_outside_kept();
}

} // namespace
