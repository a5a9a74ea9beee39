// The descriptor walk: every entry once with its own type and depth, a
// link never entered (also a directory swapped for one while the walk
// runs), the top followed only when asked, the depth limit, a stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/dir_walk.h"
#include "tests/platform/posix/posix_fixture.h"

namespace {

using kro_test::make_directory;
using kro_test::write_file;
using posix_test::PosixDir;

// What a walk met: "path kind depth" per entry, "done path errno" per
// directory it entered, each list sorted (the order is the directory's).
struct Met {
    std::vector<std::string> entries;
    // Also holds entries the walk was told to enter and could not: "sub 0" was walked to its end,
    // any other number is the errno that kept the walk out.
    std::vector<std::string> done;
};

char kind_of(const posix::WalkEntry& entry) {
    // The mode is looked at only when the stat worked.
    if (entry.stat_error != 0) {
        return '?';
    }
    // 'l' can come up only because the walk reports the link itself; if it followed links, they
    // would show as 'd' or 'f'.
    return S_ISDIR(entry.info.st_mode)   ? 'd'
           : S_ISLNK(entry.info.st_mode) ? 'l'
           : S_ISREG(entry.info.st_mode) ? 'f'
                                         : 'o';
}

// The tree has seven entries below `top`, on three levels. `outside` lies next to it and is named
// only by dir-link, so its SECRET turns up in a list only if a walk went through a link.
class DirWalk : public PosixDir {
  protected:
    void SetUp() override {
        make_directory(at("outside"));
        write_file(at("outside/SECRET"), "not the walk's");
        make_directory(at("top"));
        write_file(at("top/a.txt"), "a");
        make_directory(at("top/sub"));
        write_file(at("top/sub/b.txt"), "b");
        make_directory(at("top/sub/deeper"));
        write_file(at("top/sub/deeper/c.txt"), "c");
        ASSERT_EQ(::symlink(at("outside").c_str(), at("top/dir-link").c_str()), 0);
        ASSERT_EQ(::symlink(at("top/a.txt").c_str(), at("top/file-link").c_str()), 0);
    }

    // Walks `top`, descending wherever `descend` says (every directory by
    // default), `before` run at each visit first.
    Met walk(const std::string& top, posix::WalkOptions options, int& result,
             const std::function<bool(const posix::WalkEntry&)>& descend = nullptr,
             const std::function<void(const posix::WalkEntry&)>& before = nullptr) {
        Met met;
        const std::string prefix = top + "/";
        const auto relative = [&](const std::string& path) {
            // The search from position 0 only tests for the prefix. With top "/t/top",
            // "/t/top/sub/b.txt" becomes "sub/b.txt", while "/t/outside/SECRET" keeps its path
            // behind a "!" and so matches no expected line.
            return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : "!" + path;
        };
        result = posix::walk_tree(
            top, options,
            [&](const posix::WalkEntry& entry) {
                // Runs after the walk has filled in the entry and before it gets its answer, which
                // is the gap where a test can change the tree.
                if (before) {
                    before(entry);
                }
                met.entries.push_back(relative(entry.path) + " " + kind_of(entry) + " " +
                                      std::to_string(entry.depth));
                // The default answer rests on the entry's own type, so a link to a directory is
                // not descended into.
                const bool in = descend ? descend(entry) : S_ISDIR(entry.info.st_mode);
                return in ? posix::WalkStep::descend : posix::WalkStep::next;
            },
            [&](const posix::WalkEntry& entry, int error) {
                met.done.push_back(relative(entry.path) + " " + std::to_string(error));
            });
        std::sort(met.entries.begin(), met.entries.end());
        std::sort(met.done.begin(), met.done.end());
        return met;
    }

    static posix::WalkOptions deep() {
        posix::WalkOptions options;
        // The fixture's three levels fit within this limit; a test of the limit sets a smaller
        // one.
        options.max_depth = posix::path_depth_limit;
        return options;
    }
};

using Lines = std::vector<std::string>;

TEST_F(DirWalk, MeetsEveryEntryOnceWithItsOwnTypeAndDepth) {
    int result = -1;
    const Met met = walk(at("top"), deep(), result);
    EXPECT_EQ(result, 0);
    // Sorted as whole lines: "sub d 1" comes before "sub/b.txt f 2" because a space sorts before a
    // slash.
    EXPECT_EQ(met.entries, (Lines{"a.txt f 1", "dir-link l 1", "file-link l 1", "sub d 1",
                                  "sub/b.txt f 2", "sub/deeper d 2", "sub/deeper/c.txt f 3"}));
    EXPECT_EQ(met.done, (Lines{"sub 0", "sub/deeper 0"}));
}

TEST_F(DirWalk, NeverEntersALinkNorAFileWhateverTheVisitSays) {
    int result = -1;
    // Answers descend for files and links too, so that the refusal must come from walk_tree and
    // not from the visit.
    const Met met = walk(at("top"), deep(), result, [](const posix::WalkEntry&) { return true; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(met.entries.size(), 7u);
    // A refused entry costs only its own ENOTDIR line: the walk goes on, meets all seven entries
    // and still returns 0.
    EXPECT_EQ(met.done,
              (Lines{"a.txt " + std::to_string(ENOTDIR), "dir-link " + std::to_string(ENOTDIR),
                     "file-link " + std::to_string(ENOTDIR), "sub 0",
                     "sub/b.txt " + std::to_string(ENOTDIR), "sub/deeper 0",
                     "sub/deeper/c.txt " + std::to_string(ENOTDIR)}));
}

// The visit sees a directory; before the walk opens it, it has become a
// link to a directory outside. The walk must not go there.
TEST_F(DirWalk, ADirectorySwappedForALinkMidWalkIsNotEntered) {
    int result = -1;
    // With no `descend` given, the default reads the type recorded before the swap and still says
    // descend, so the walk does try to open the name.
    const Met met = walk(at("top"), deep(), result, nullptr, [&](const posix::WalkEntry& entry) {
        // The name is the last part of the path only, so it is compared without the directory
        // above it.
        if (std::string(entry.name) == "sub" && S_ISDIR(entry.info.st_mode)) {
            ASSERT_EQ(::rename(at("top/sub").c_str(), at("moved-away").c_str()), 0);
            ASSERT_EQ(::symlink(at("outside").c_str(), at("top/sub").c_str()), 0);
        }
    });
    EXPECT_EQ(result, 0);
    // Neither b.txt nor SECRET is met: the old directory has moved away with all it holds, and the
    // link now in its place is not entered.
    EXPECT_EQ(met.entries, (Lines{"a.txt f 1", "dir-link l 1", "file-link l 1", "sub d 1"}));
    EXPECT_EQ(met.done, (Lines{"sub " + std::to_string(ENOTDIR)}));
}

TEST_F(DirWalk, TheTopIsFollowedOnlyWhenAsked) {
    ASSERT_EQ(::symlink(at("top").c_str(), at("top-link").c_str()), 0);
    int result = 0;
    errno = 0;
    Met met = walk(at("top-link"), deep(), result);
    // A link as the top fails the whole walk, unlike a link further down, which is an entry like
    // the others.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_TRUE(met.entries.empty());

    posix::WalkOptions options = deep();
    options.follow_top = true;
    met = walk(at("top-link"), options, result);
    EXPECT_EQ(result, 0);
    // Once followed, the link gives the same seven entries as the directory it names.
    EXPECT_EQ(met.entries.size(), 7u);
}

TEST_F(DirWalk, GoesNoDeeperThanTheLimit) {
    posix::WalkOptions options;
    // Entries of depth 1 are still visited. Entering `sub` would lead to depth 2, so it is
    // reported with ENAMETOOLONG and the walk itself succeeds.
    options.max_depth = 1;
    int result = -1;
    const Met met = walk(at("top"), options, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(met.entries, (Lines{"a.txt f 1", "dir-link l 1", "file-link l 1", "sub d 1"}));
    EXPECT_EQ(met.done, (Lines{"sub " + std::to_string(ENAMETOOLONG)}));
}

TEST_F(DirWalk, AStopEndsTheWholeWalk) {
    int visits = 0;
    bool done = false;
    EXPECT_EQ(posix::walk_tree(
                  at("top"), deep(),
                  [&](const posix::WalkEntry& entry) {
                      ++visits;
                      // Links count as non-directories here and stop the walk as files do.
                      return S_ISDIR(entry.info.st_mode) ? posix::WalkStep::descend
                                                         : posix::WalkStep::stop;
                  },
                  [&](const posix::WalkEntry&, int) { done = true; }),
              0);
    // The first file met, at whatever depth, is the last visit.
    EXPECT_GE(visits, 1);
    // The longest way to a first non-directory is sub, sub/deeper, sub/deeper/c.txt: three visits.
    // The shortest is a file or link met first in `top`.
    EXPECT_LE(visits, 3);
    // After a stop, not even the directories entered on the way are reported as done.
    EXPECT_FALSE(done);
}

TEST_F(DirWalk, ATopThatIsNoDirectoryFails) {
    int result = 0;
    errno = 0;
    walk(at("top/a.txt"), deep(), result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, ENOTDIR);
    walk(at("none"), deep(), result);
    EXPECT_EQ(result, -1);
    // The ENOTDIR left by the walk before cannot pass for this one, so errno needs no clearing in
    // between.
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
