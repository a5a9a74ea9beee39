// Synchronet's ini files as the board's own reader takes them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "status_event/sbbs_ini.h"

namespace {

// Reads ini text in three ways: a single value by section and key, the tester sections with their
// line ranges, and the whole text as a list of sections. The same rules show in all three: the
// first of a repeated key counts, letter case does not matter in keys, and "!eof" ends the
// reading. The tester lookup works on lines from cut_ini_lines, which join_ini_lines must be able
// to turn back into the same text.
struct ValueCase {
    const char* label;
    const char* text;
    const char* section;
    const char* key;
    const char* value;
};

std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
    return out << c.label;
}

class IniValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IniValue, IsWhatTheBoardReads) {
    const ValueCase& c = GetParam();
    // The fallback "(none)" appears in none of the texts, so getting it back means that the key
    // was not found.
    EXPECT_EQ(sbbs::ini_value(c.text, c.section, c.key, "(none)"), c.value);
}

// An empty section name asks for the root keys, those before the first section header. So "name"
// under "[dir]" is not found as a root key, while "data" is found when "dir" is asked for.
INSTANTIATE_TEST_SUITE_P(
    Files, IniValue,
    ::testing::Values(
        ValueCase{"a root key", "name=My BBS\noperator=Sysop\n", "", "operator", "Sysop"},
        ValueCase{"blanks around", "  name =  My BBS  \r\n", "", "name", "My BBS"},
        ValueCase{"a key of any case", "NAME=My BBS\n", "", "name", "My BBS"},
        ValueCase{"the first of two", "name=First\nname=Second\n", "", "name", "First"},
        ValueCase{"a colon divides too", "name: My BBS\n", "", "name", "My BBS"},
        ValueCase{"not a root key", "[dir]\nname=Other\n", "", "name", "(none)"},
        ValueCase{"in a section", "name=Root\n[dir]\n\tdata=../data/\n", "dir", "data", "../data/"},
        ValueCase{"a comment", "; name=Commented\n", "", "name", "(none)"},
        ValueCase{"after the end", "!eof\nname=Late\n", "", "name", "(none)"}));

TEST(IniTesters, AreTheTesterSectionsInTheFilesOrder) {
    const std::string text = "[viewer:0]\n"
                             "\textension=TXT\n"
                             "[tester:0]\n"
                             "\textension=ZIP\n"
                             "\tcmd=%@unzip -tqq %f\n"
                             "\tcmd=ignored, the first counts\n"
                             "\tex_mode=0x4000\n"
                             "\tars=LEVEL 50\n"
                             "\tars=ignored\n"
                             "\n"
                             "[TESTER:7]\n"
                             "\textension=*\n"
                             "\tcmd=/bbs/kroscan/kro-status-event %# %1 %H %z %F\n"
                             "[protocol:0]\n"
                             "\tkey=Z\n"
                             "[tester:8]\n"
                             "!eof\n"
                             "[tester:9]\n";
    const std::vector<sbbs::IniLine> lines = sbbs::cut_ini_lines(text);

    const std::vector<sbbs::IniTester> testers = sbbs::ini_testers(lines);

    // The viewer and protocol sections are not testers, and "[tester:9]" comes after "!eof", which
    // leaves three.
    ASSERT_EQ(testers.size(), 3u);
    EXPECT_EQ(testers[0].section, "tester:0");
    EXPECT_EQ(testers[0].extension, "ZIP");
    EXPECT_EQ(testers[0].cmd, "%@unzip -tqq %f");
    EXPECT_EQ(testers[0].ex_mode, "0x4000");
    EXPECT_EQ(testers[0].ars, "LEVEL 50");
    EXPECT_EQ(testers[0].first_line, 2u);
    EXPECT_EQ(testers[0].end_line, 10u);
    // The section type matches in either case, but the name is kept as the file writes it.
    EXPECT_EQ(testers[1].section, "TESTER:7");
    EXPECT_EQ(testers[1].cmd, "/bbs/kroscan/kro-status-event %# %1 %H %z %F");
    // This section has no ars line, so the field stays empty.
    EXPECT_EQ(testers[1].ars, "");
    EXPECT_EQ(testers[1].end_line, 13u);
    EXPECT_EQ(testers[2].section, "tester:8");
    EXPECT_EQ(testers[2].end_line, 16u);
    // Cutting loses nothing: blank lines, ignored repeats and the lines after "!eof" all come back
    // when the lines are joined.
    EXPECT_EQ(sbbs::join_ini_lines(lines), text);
}

// The sections in the file's order, each with its keys: the first of a
// repeated key counts, keys match without regard to case, nothing after
// "!eof" is read.
TEST(IniSections, HoldEachSectionsKeysInOrder) {
    const std::vector<sbbs::IniSection> sections =
        sbbs::ini_sections("settings=4\n"
                           "[lib:Main]\n"
                           "\tparent_path = ../data/dirs\n"
                           "\tPARENT_PATH = second\n"
                           "; code_prefix=commented\n"
                           "[dir:Main:BBS]\n"
                           "\tpath=bbs/\n"
                           "!eof\n"
                           "[dir:Main:LATE]\n");

    // The keys before the first header form a section of their own with an empty name, so the two
    // headers read before "!eof" make three sections.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, "");
    EXPECT_EQ(sections[0].value("settings", "?"), "4");
    EXPECT_EQ(sections[1].name, "lib:Main");
    EXPECT_EQ(sections[1].value("Parent_Path", "?"), "../data/dirs");
    // The only code_prefix line starts with a semicolon, so it is a comment and the caller's
    // fallback comes back.
    EXPECT_EQ(sections[1].value("code_prefix", "none"), "none");
    EXPECT_EQ(sections[2].name, "dir:Main:BBS");
    EXPECT_EQ(sections[2].value("path", "?"), "bbs/");
}

} // namespace
