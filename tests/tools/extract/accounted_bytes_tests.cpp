// Every byte of an ARJ, LZH or ZOO archive is accounted for by its
// extraction: the members that came out whole and the archive's own
// structures, and every other byte (a stub in front, a gap, a tail, the
// data of an entry the tool writes nothing of) either goes to the scanner
// as a file of its own or, when an archive begins in it, keeps the
// extraction uncertified. A member of a type or method the tool skips
// keeps it uncertified too.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"

namespace {

using tool_test::StoredMember;
using tool_test::ToolTest;

class Accounted : public ToolTest {
  public:
    using ToolTest::at;
    using ToolTest::host;
    using ToolTest::put;

    int extract(const std::string& tool, const std::string& name) {
        if (tool == "ARJ") {
            return adapter("ARJ", {"e", "-y", "UP\\" + name, "WORK\\"}).code;
        }
        if (tool == "ZOO") {
            return adapter("ZOO", {"-e", "UP\\" + name, "WORK\\"}).code;
        }
        return adapter("LHA", {"e", "UP\\" + name, "WORK\\"}).code;
    }
    int scan() { return adapter("SCAN", {"/NOMEM", "/NOPAUSE", "/NOBREAK", "WORK\\*.*"}).code; }
    // The contents of WORK/`name`, or "(none)".
    std::string work_file(const std::string& name) {
        for (const auto& file : work_files()) {
            if (file.first == name) {
                return file.second;
            }
        }
        return "(none)";
    }
};

// An ARJ archive of `files` (name, bytes) made by arj, stored.
std::string arj_of(Accounted& t, const std::vector<std::pair<std::string, std::string>>& files) {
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

std::string game_arj(Accounted& t) {
    return arj_of(t, {{"GAME.EXE", "game\n"}, {"README.TXT", "read me\n"}});
}

// GAME.EXE, then VIRUS.COM holding the test virus, stored by arj; the
// second member's file type then set to `type`.
std::string arj_virus_of_type(Accounted& t, int type) {
    return tool_test::arj_with_file_type(
        arj_of(t, {{"GAME.EXE", "game\n"}, {"VIRUS.COM", tool_test::eicar()}}), 2, type);
}

const std::vector<StoredMember> game = {{"GAME.EXE", "game\n"},
                                        {"README.TXT", "read me\n", "-lh5-"}};

const std::string clean_stub = "MZ a self-extractor's own code\r\n";

// An LZH archive that holds the test virus.
std::string hidden_lzh() {
    return tool_test::lzh_archive({{"HIDDEN.COM", tool_test::eicar()}}, 1);
}

// The rest of a ZOO 2 archive header: its type, no archive comment.
const std::string zoo_header_rest("\x01\0\0\0\0\0\0\0", 8);

struct Case {
    std::string title;
    std::string tool;
    std::string name; // in UP
    std::function<std::string(Accounted&)> make;
    std::string uncovered; // what NAME.STB must hold; "(none)": no such file
    bool certified = true;
    std::string reason = {}; // a part of the note's reasons when not certified
    int scan = 0;            // SCAN's answer on WORK afterwards
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.title;
}

std::vector<Case> coverage_cases() {
    const std::string virus = tool_test::eicar();
    return {
        {"arj_alone", "ARJ", "GAME.ARJ", game_arj, "(none)"},
        {"arj_behind_the_test_virus", "ARJ", "GAME.ARJ",
         [virus](Accounted& t) { return virus + game_arj(t); }, virus, true, "", 1},
        {"arj_behind_a_clean_stub", "ARJ", "GAME.ARJ",
         [](Accounted& t) { return clean_stub + game_arj(t); }, clean_stub},
        {"arj_before_the_test_virus", "ARJ", "GAME.ARJ",
         [virus](Accounted& t) { return game_arj(t) + virus; }, virus, true, "", 1},
        {"arj_behind_a_stub_holding_an_lzh", "ARJ", "GAME.ARJ",
         [](Accounted& t) {
             return "MZ" + tool_test::lzh_archive({{"HIDDEN.COM", "hidden\n"}}, 1) + game_arj(t);
         },
         "(none)", false, "LZH member header at offset 2 lies outside", 3},
        {"arj_with_a_zip_behind", "ARJ", "GAME.ARJ",
         [](Accounted& t) {
             return game_arj(t) + kro_test::zip_archive({{"B.COM", "b\n"}});
         },
         "(none)", false, "ZIP local header at offset", 3},
        // A header's own extended header may hold an archive that another
        // reader finds there (lhasa looks through the first 64 KiB).
        {"arj_an_lzh_in_the_main_headers_extended_header", "ARJ", "GAME.ARJ",
         [](Accounted& t) {
             return tool_test::arj_with_extended_header(game_arj(t), 0, hidden_lzh());
         },
         "(none)", false, "LZH member header at offset", 3},
        {"arj_an_lzh_in_a_member_headers_extended_header", "ARJ", "GAME.ARJ",
         [](Accounted& t) {
             return tool_test::arj_with_extended_header(game_arj(t), 2, hidden_lzh());
         },
         "(none)", false, "LZH member header at offset", 3},
        {"lzh_alone", "LHA", "GAME.LZH", [](Accounted&) { return tool_test::lzh_archive(game, 1); },
         "(none)"},
        {"lzh_behind_the_test_virus", "LHA", "GAME.LZH",
         [virus](Accounted&) { return virus + tool_test::lzh_archive(game, 2); }, virus, true, "",
         1},
        {"lzh_behind_a_clean_stub", "LHA", "GAME.LZH",
         [](Accounted&) { return clean_stub + tool_test::lzh_archive(game, 0); }, clean_stub},
        {"lzh_before_the_test_virus", "LHA", "GAME.LZH",
         [virus](Accounted&) { return tool_test::lzh_archive(game, 1) + virus; }, virus, true, "",
         1},
        {"lzh_behind_a_stub_holding_a_zoo", "LHA", "GAME.LZH",
         [](Accounted&) {
             return tool_test::zoo_archive({{"HIDDEN.COM", "hidden\n"}}) +
                    tool_test::lzh_archive(game, 1);
         },
         "(none)", false, "ZOO archive header at offset 0 lies outside", 3},
        {"zoo_alone", "ZOO", "GAME.ZOO", [](Accounted&) { return tool_test::zoo_archive(game); },
         "(none)"},
        // An archive header that does not end at 34 has eight bytes more
        // (its type, the archive comment's place, version data).
        {"zoo_with_the_test_virus_before_its_entries", "ZOO", "GAME.ZOO",
         [virus](Accounted&) { return tool_test::zoo_archive(game, zoo_header_rest + virus); },
         virus, true, "", 1},
        {"zoo_before_the_test_virus", "ZOO", "GAME.ZOO",
         [virus](Accounted&) { return tool_test::zoo_archive(game) + virus; }, virus, true, "", 1},
        {"zoo_with_an_arj_between", "ZOO", "GAME.ZOO",
         [](Accounted& t) { return tool_test::zoo_archive(game, zoo_header_rest + game_arj(t)); },
         "(none)", false, "ARJ header at offset 42 lies outside", 3},
    };
}

std::vector<Case> skipped_cases() {
    const std::string virus = tool_test::eicar();
    std::vector<Case> cases;
    // Types arj tests as sound, or skips as unknown, and never writes out.
    for (int type : {2, 6, 7, 200}) {
        cases.push_back(
            {"arj_member_of_type_" + std::to_string(type), "ARJ", "GAME.ARJ",
             [type](Accounted& t) { return arj_virus_of_type(t, type); }, virus, false,
             "member 2 is of file type " + std::to_string(type) + ", which arj does not extract",
             1});
    }
    // A directory, a label or a chapter mark is a header alone: data
    // behind one is no member, and goes to the scanner as it lies.
    for (int type : {3, 4, 5}) {
        cases.push_back({"arj_data_behind_a_header_of_type_" + std::to_string(type), "ARJ",
                         "GAME.ARJ", [type](Accounted& t) { return arj_virus_of_type(t, type); },
                         virus, true, "", 1});
    }
    cases.push_back({"lzh_member_of_a_method_lhasa_lists_but_never_writes", "LHA", "GAME.LZH",
                     [virus](Accounted&) {
                         return tool_test::lzh_archive({game[0], {"VIRUS.COM", virus, "-lh3-"}}, 1);
                     },
                     virus, false, "member 2 is packed with -lh3-, which lhasa does not extract",
                     1});
    cases.push_back({"lzh_data_behind_a_directory_entry", "LHA", "GAME.LZH",
                     [virus](Accounted&) {
                         return tool_test::lzh_archive({game[0], {"SUBDIR", virus, "-lhd-"}}, 2);
                     },
                     virus, true, "", 1});
    cases.push_back({"zoo_member_of_a_method_unar_lists_but_never_writes", "ZOO", "GAME.ZOO",
                     [virus](Accounted&) {
                         StoredMember odd{"VIRUS.COM", virus};
                         odd.zoo_method = 5;
                         return tool_test::zoo_archive({game[0], odd});
                     },
                     virus, false, "member 2 is packed with method 5, which unar does not extract",
                     1});
    return cases;
}

class AccountedCases : public Accounted, public ::testing::WithParamInterface<Case> {};

TEST_P(AccountedCases, EveryByteIsExtractedScannedOrKeepsTheNote) {
    const Case& c = GetParam();
    const std::string bytes = c.make(*this);
    ASSERT_FALSE(HasFailure());
    put("UP/" + c.name, bytes);
    const int code = extract(c.tool, c.name);
    std::string reasons;
    const bool left = uncertified(&reasons);
    const std::string stub_name = c.name.substr(0, c.name.find('.')) + ".STB";
    if (c.certified) {
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(left) << reasons;
        EXPECT_EQ(work_file(stub_name), c.uncovered);
    } else {
        EXPECT_NE(code, 0);
        EXPECT_TRUE(left);
        EXPECT_NE(reasons.find(c.reason), std::string::npos) << reasons;
        if (c.uncovered != "(none)") {
            EXPECT_EQ(work_file(stub_name), c.uncovered);
        }
    }
    EXPECT_EQ(scan(), c.scan);
}

INSTANTIATE_TEST_SUITE_P(OutsideTheMembers, AccountedCases, ::testing::ValuesIn(coverage_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.title;
                         });

INSTANTIATE_TEST_SUITE_P(SkippedMembers, AccountedCases, ::testing::ValuesIn(skipped_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.title;
                         });

// The bytes outside the members are counted against the upload's budget
// like a member: a tail past what is left keeps the note.
TEST_F(Accounted, TheUncoveredBytesCountAgainstTheBudget) {
    put("UP/GAME.LZH", tool_test::lzh_archive(game, 1) + std::string(1536U << 10, 'T'));
    EXPECT_NE(
        adapter("LHA", {"e", "UP\\GAME.LZH", "WORK\\"}, "", {"KROSCAN_EXTRACT_LIMIT_MB=1"}).code,
        0);
    std::string reasons;
    EXPECT_TRUE(uncertified(&reasons));
    EXPECT_NE(reasons.find("past what the upload may extract"), std::string::npos) << reasons;
}

} // namespace
