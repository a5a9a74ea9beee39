// Whether an extraction vouches for itself: the note it opens in the work
// directory is withdrawn only when every member the archiver lists came
// out whole; for every way a member can be left out, it stays.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"

#include <unistd.h>

namespace {

using tool_test::StoredMember;
using tool_test::ToolTest;

class Certified : public ToolTest {
  public:
    using ToolTest::at;
    using ToolTest::host;
    using ToolTest::put;

    // Extracts UP\`name` (an upload), or WORK\`name` where `nested`.
    int extract(const std::string& tool, const std::string& name, std::vector<std::string> env = {},
                bool nested = false) {
        const std::string archive = (nested ? "WORK\\" : "UP\\") + name;
        if (tool == "ARJ") {
            return adapter("ARJ", {"e", "-y", archive, "WORK\\"}, "", env).code;
        }
        if (tool == "ZOO") {
            return adapter("ZOO", {"-e", archive, "WORK\\"}, "", env).code;
        }
        return adapter("LHA", {"e", archive, "WORK\\"}, "", env).code;
    }
};

// An ARJ archive of `files` (name, bytes) made by arj, stored.
std::string arj_of(Certified& t, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> args = {"a", "-m0", "-y", "../MADE.ARJ"};
    for (const auto& [name, bytes] : files) {
        t.put("UP/src/" + name, bytes);
        args.push_back(name);
    }
    EXPECT_EQ(t.host("/usr/bin/arj", args, "UP/src").code, 0);
    std::string bytes = kro_test::read_file(t.at("UP/MADE.ARJ"));
    kro_test::remove_tree(t.at("UP/src"));
    unlink(t.at("UP/MADE.ARJ").c_str());
    return bytes;
}

const std::vector<StoredMember> two = {{"FIRST.TXT", "the first member\n"},
                                       {"SECOND.COM", "the second member\n", "-lh5-"}};

struct Case {
    std::string title;
    std::string tool;
    std::string name; // in UP
    std::function<std::string(Certified&)> make;
    bool certified;
    std::vector<std::string> env = {};
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.title;
}

std::string cut_second_header(int level) {
    std::string archive = tool_test::lzh_archive(two, level);
    archive.resize(tool_test::lzh_archive({two[0]}, level).size() - 1 + 10);
    return archive;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (int level : {0, 1, 2}) {
        const std::string suffix = std::to_string(level);
        out.push_back({"lzh_clean_level" + suffix, "LHA", "GAME.LZH",
                       [level](Certified&) { return tool_test::lzh_archive(two, level); }, true});
        out.push_back({"lzh_cut_second_header_level" + suffix, "LHA", "CUT.LZH",
                       [level](Certified&) { return cut_second_header(level); }, false});
    }
    out.push_back({"lzh_member_lhasa_cannot_read", "LHA", "ODD.LZH",
                   [](Certified&) {
                       std::vector<StoredMember> members = two;
                       members.push_back({"THIRD.TXT", "third\n", "-lh9-"});
                       return tool_test::lzh_archive(members, 2);
                   },
                   false});
    out.push_back({"zoo_clean", "ZOO", "GAME.ZOO",
                   [](Certified&) { return tool_test::zoo_archive(two); }, true});
    out.push_back({"zoo_no_zoo_at_all", "ZOO", "TEXT.ZOO",
                   [](Certified&) { return std::string("just text\n"); }, false});
    out.push_back({"zoo_cut", "ZOO", "CUT.ZOO",
                   [](Certified&) {
                       std::string archive = tool_test::zoo_archive(two);
                       archive.resize(archive.size() - 60);
                       return archive;
                   },
                   false});
    out.push_back({"zoo_past_the_size_limit",
                   "ZOO",
                   "BIG.ZOO",
                   [](Certified&) {
                       return tool_test::zoo_archive(
                           {{"ZEROS.DAT", std::string(2U << 20, '\0')}, {"SMALL.TXT", "small\n"}});
                   },
                   false,
                   {"KROSCAN_EXTRACT_LIMIT_MB=1"}});
    out.push_back({"arj_clean", "ARJ", "GAME.ARJ",
                   [](Certified& t) {
                       return arj_of(t, {{"FIRST.TXT", "first\n"}, {"SECOND.COM", "second\n"}});
                   },
                   true});
    out.push_back({"arj_bad_crc_on_the_second_header", "ARJ", "BAD.ARJ",
                   [](Certified& t) {
                       return tool_test::arj_bad_header_crc(
                           arj_of(t, {{"FIRST.TXT", "first\n"}, {"SECOND.COM", "second\n"}}), 2);
                   },
                   false});
    out.push_back(
        {"arj_damaged_data", "ARJ", "BAD.ARJ",
         [](Certified& t) {
             std::string bytes = arj_of(t, {{"FIRST.TXT", "first\n"}, {"SECOND.COM", "second\n"}});
             bytes[bytes.find("second\n")] = 'S';
             return bytes;
         },
         false});
    out.push_back({"arj_password", "ARJ", "SECRET.ARJ",
                   [](Certified& t) {
                       t.put("UP/src/GAME.EXE", "game\n");
                       EXPECT_EQ(t.host("/usr/bin/arj",
                                        {"a", "-y", "-gsecret", "../SECRET.ARJ", "GAME.EXE"},
                                        "UP/src")
                                     .code,
                                 0);
                       std::string bytes = kro_test::read_file(t.at("UP/SECRET.ARJ"));
                       kro_test::remove_tree(t.at("UP/src"));
                       return bytes;
                   },
                   false});
    return out;
}

class CertifiedCases : public Certified, public ::testing::WithParamInterface<Case> {};

TEST_P(CertifiedCases, TheNoteStaysUnlessEveryMemberCameOutWhole) {
    const Case& c = GetParam();
    const std::string bytes = c.make(*this);
    ASSERT_FALSE(HasFailure());
    put("UP/" + c.name, bytes);
    const int code = extract(c.tool, c.name, c.env);
    std::string reasons;
    const bool left = uncertified(&reasons);
    if (c.certified) {
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(left) << reasons;
    } else {
        EXPECT_NE(code, 0);
        EXPECT_TRUE(left) << "no note for an extraction that left members out";
        // The archive itself is there for the scanner all the same.
        bool copy = false;
        for (const auto& file : work_files()) {
            copy = copy || file.second == bytes;
        }
        EXPECT_TRUE(copy);
    }
}

INSTANTIATE_TEST_SUITE_P(Extractions, CertifiedCases, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.title;
                         });

// The budget is the upload's: the upload's extraction and those of the
// archives nested in it take from one ledger, so that many archives within
// the limit one by one are stopped together. The next upload starts afresh.
TEST_F(Certified, TheBudgetIsSharedByTheUploadAndItsNestedArchives) {
    const std::string zeros(700U << 10, '\0');
    put("UP/A.LZH", tool_test::lzh_archive({{"ZEROS.DAT", zeros}}, 2));
    put("WORK/B.ZOO", tool_test::zoo_archive({{"ZEROS.DAT", zeros}}));
    put("WORK/C.LZH", tool_test::lzh_archive({{"ZEROS.DAT", zeros}}, 2));
    const std::vector<std::string> env = {"KROSCAN_EXTRACT_LIMIT_MB=2"};
    EXPECT_EQ(extract("LHA", "A.LZH", env), 0);
    EXPECT_EQ(extract("ZOO", "B.ZOO", env, true), 0);
    EXPECT_FALSE(uncertified());
    EXPECT_NE(extract("LHA", "C.LZH", env, true), 0);
    EXPECT_TRUE(uncertified());
    // Once past it, nothing more comes out for the upload.
    put("WORK/D.LZH", tool_test::lzh_archive({{"SMALL.TXT", "small\n"}}, 1));
    EXPECT_NE(extract("LHA", "D.LZH", env, true), 0);
    for (const auto& file : work_files()) {
        EXPECT_NE(file.first, "SMALL.TXT");
    }
    // The next upload's extraction owes nothing to this one.
    kro_test::remove_tree(at("WORK"));
    kro_test::make_directory(at("WORK"));
    put("UP/E.LZH", tool_test::lzh_archive({{"SMALL.TXT", "small\n"}}, 1));
    EXPECT_EQ(extract("LHA", "E.LZH", env), 0);
    EXPECT_FALSE(uncertified());
}

// What one upload's extraction left in the state directory (its note, an
// exceeded ledger) is gone when the next upload's extraction starts, even
// where the work directory's files were left.
TEST_F(Certified, TheNextUploadStartsWithAStateOfItsOwn) {
    put("UP/BIG.ZOO", tool_test::zoo_archive({{"BIG.DAT", std::string(2U << 20, 'z')}}));
    EXPECT_NE(extract("ZOO", "BIG.ZOO", {"KROSCAN_EXTRACT_LIMIT_MB=1"}), 0);
    EXPECT_TRUE(uncertified());
    put("UP/GOOD.LZH", tool_test::lzh_archive(two, 1));
    EXPECT_EQ(extract("LHA", "GOOD.LZH", {"KROSCAN_EXTRACT_LIMIT_MB=1"}), 0);
    EXPECT_FALSE(uncertified());
}

TEST_F(Certified, AnUnwritableStateDirectoryExtractsNothing) {
    put("WORK/GAME.LZH", tool_test::lzh_archive(two, 1));
    put(std::string("WORK/") + tool_test::state_directory, "a file where the directory goes\n");
    EXPECT_NE(extract("LHA", "GAME.LZH", {}, true), 0);
    for (const auto& file : work_files()) {
        EXPECT_NE(file.first, "FIRST.TXT");
    }
}

// A state directory that is a link leads nowhere: neither the ledger nor
// the note is written through it, and nothing is extracted.
TEST_F(Certified, AStateDirectoryThatIsALinkIsNotFollowed) {
    put("WORK/GAME.LZH", tool_test::lzh_archive(two, 1));
    put("ELSEWHERE/KEEP.TXT", "not the work directory's\n");
    const std::string state = at(std::string("WORK/") + tool_test::state_directory);
    ASSERT_EQ(symlink(at("ELSEWHERE").c_str(), state.c_str()), 0);
    EXPECT_NE(extract("LHA", "GAME.LZH", {}, true), 0);
    EXPECT_EQ(tool_test::entries(at("ELSEWHERE")), std::vector<std::string>{"KEEP.TXT"});
    for (const auto& file : work_files()) {
        EXPECT_NE(file.first, "FIRST.TXT");
    }
    // An upload's extraction starts afresh: the link goes, what it led to stays.
    put("UP/NEW.LZH", tool_test::lzh_archive(two, 1));
    EXPECT_EQ(extract("LHA", "NEW.LZH"), 0);
    EXPECT_EQ(tool_test::entries(at("ELSEWHERE")), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(kro_test::read_file(at("ELSEWHERE/KEEP.TXT")), "not the work directory's\n");
}

// A ZOO whose name is no UTF-8 (a CP437 name from a DOS archive): lsar and
// unar cannot open such a path, the adapter hands them one they can.
TEST_F(Certified, AZooWithACp437NameIsTestedAndExtracted) {
    const std::string name = "\x8e"
                             "GAME.ZOO";
    put("UP/" + name, tool_test::zoo_archive(two));
    // The program names it by its DOS alias, as the directory search gives it.
    const std::string alias = dos::alias_name(dos::alias_stem(name), 0);
    EXPECT_EQ(adapter("ZOO", {"-test", "UP\\" + alias}).code, 0);
    EXPECT_EQ(adapter("ZOO", {"-e", "UP\\" + alias, "WORK\\"}).code, 0);
    EXPECT_FALSE(uncertified());
    EXPECT_EQ(work_files(), (std::vector<std::pair<std::string, std::string>>{
                                {"FIRST.TXT", two[0].data}, {"SECOND.COM", two[1].data}}));
    EXPECT_EQ(tool_test::entries(at("UP")), std::vector<std::string>{name});
}

} // namespace
