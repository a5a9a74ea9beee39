// What kro-quarantine tells after a release, board by board: on Synchronet
// a command the sysop pastes into a shell, which names the board's own
// jsexec and ctrl/, the directory's code and the file, and in which no
// caller's name or alias can become a word of its own.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "protocol/quarantine_record.h"
#include "quarantine/board_listing.h"
#include "tests/support/fake_tool.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using kro_test::make_directory;
using kro_test::read_file;
using kro_test::write_file;

struct WordCase {
    const char* label;
    std::string text;
    std::string word;
};

std::ostream& operator<<(std::ostream& out, const WordCase& c) {
    return out << c.label;
}

class ShellWord : public ::testing::TestWithParam<WordCase> {};

// An empty answer means that no word can be made of the text, so a caller has to test for it
// before building a command.
TEST_P(ShellWord, IsOneWordOfTheText) {
    EXPECT_EQ(shell_word(GetParam().text), GetParam().word);
}

// Inside single quotes a shell acts on nothing, but a quote ends them: IT'S becomes 'IT'\''S',
// which closes, adds an escaped quote and opens again. Bytes beyond ASCII are kept and quoted.
// Control characters and the empty text both give an empty word.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShellWord,
    ::testing::Values(WordCase{"plain", "GAME.ZIP", "GAME.ZIP"},
                      WordCase{"a path", "/sbbs/exec/jsexec", "/sbbs/exec/jsexec"},
                      WordCase{"a blank", "KRO CALLER", "'KRO CALLER'"},
                      WordCase{"a quote", "IT'S.ZIP", "'IT'\\''S.ZIP'"},
                      WordCase{"what a shell acts on", "$(id)`x`;|&<>*!", "'$(id)`x`;|&<>*!'"},
                      WordCase{"beyond ASCII", "\xC3\xA9t\xC3\xA9.zip", "'\xC3\xA9t\xC3\xA9.zip'"},
                      WordCase{"a control character", "A\x1B[2JB", ""},
                      WordCase{"a line end", "A\nB", ""}, WordCase{"empty", "", ""}));

// A Synchronet board beside the home: ctrl/ with main.ini naming the exec
// directory, and a jsexec there that writes down what it was given.
class SynchronetListing : public ::testing::Test {
  protected:
    void SetUp() override {
        make_directory(dir_ / "ctrl");
        make_directory(dir_ / "kroscan");
        make_directory(dir_ / "bin");
        // The exec path is relative to ctrl/, so ../bin/ must come out as the bin directory beside
        // it. The name bin also shows that the setting is read and exec/ is not simply assumed.
        write_file(dir_ / "ctrl/main.ini", "name=Test BBS\n[dir]\n\texec=../bin/\n");
        write_file(dir_ / "ctrl/file.ini", "[lib:Main]\n[dir:Main:BBS]\n");
        // Prints SBBSCTRL, then each argument in brackets on its own line, so the output shows
        // where one word ends and the next begins.
        kro_test::write_script(dir_ / "bin", "jsexec",
                               "{ printf 'SBBSCTRL=%s\\n' \"$SBBSCTRL\"; for a in \"$@\"; do "
                               "printf '[%s]\\n' \"$a\"; done; } > " +
                                   kro_test::shell_quote(dir_ / "ran") + "\n");
        record_.board = protocol::board_synchronet;
        record_.name = "GAME.ZIP";
        record_.alias = "KRO CALLER";
        record_.area = "bbs";
    }

    // The hint is given only this directory and has to find ctrl/ beside it.
    std::string home() const { return dir_ / "kroscan"; }

    // The command line of the hint, as the sysop would paste it.
    static std::string command_of(const std::string& hint) {
        // The command is the first line indented by two blanks. In "Run:\n  jsexec x\nmore" the
        // match is at 4, the command starts at 7 and its length is 15 - 4 - 3 = 8. With no such
        // line the result is empty.
        const size_t at = hint.find("\n  ");
        if (at == std::string::npos) {
            return {};
        }
        return hint.substr(at + 3, hint.find('\n', at + 3) - at - 3);
    }

    // What jsexec got when the line ran in a shell.
    std::string run_in_shell(const std::string& command) const {
        // The real shell undoes the quoting, so the test does not depend on the quoting's exact
        // form. The result is what jsexec wrote to the file, not the shell's own output.
        kro_test::RunSpec spec;
        spec.program = "/bin/sh";
        spec.arguments = {"-c", command};
        spec.environment = kro_test::base_environment();
        const kro_test::RunResult run = kro_test::run_program(spec);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        return read_file(dir_ / "ran");
    }

    // GoogleTest makes a new fixture for each test, so the file jsexec writes cannot be left over
    // from an earlier one.
    kro_test::TempDir dir_{"kro-listing"};
    protocol::QuarantineRecord record_;
};

TEST_F(SynchronetListing, NamesTheBoardsOwnJsexecAndCtrl) {
    const std::string hint = listing_hint(record_, home());
    // Only the alias is quoted, because of its blank. The expected paths are unquoted, which holds
    // as long as the temporary directory's path has no character that needs quoting.
    EXPECT_EQ(command_of(hint), "SBBSCTRL=" + dir_.path() + "/ctrl " + dir_.path() +
                                    "/bin/jsexec addfiles -dir=bbs -file=GAME.ZIP -from='KRO "
                                    "CALLER'")
        << hint;
    EXPECT_NE(hint.find("it runs no tester, so KRO-SCAN does not judge it again"),
              std::string::npos)
        << hint;
    EXPECT_EQ(run_in_shell(command_of(hint)), "SBBSCTRL=" + dir_.path() +
                                                  "/ctrl\n[addfiles]\n[-dir=bbs]\n[-file=GAME."
                                                  "ZIP]\n[-from=KRO CALLER]\n");
}

// A name and an alias the board lets a caller choose reach jsexec as the
// one word each, and the shell runs nothing of them.
TEST_F(SynchronetListing, ANameAndAnAliasStayOneWordEach) {
    record_.name = "IT'S $(touch X) `touch Y`.ZIP";
    record_.alias = "A;touch Z|<>$(id)'";
    const std::string command = command_of(listing_hint(record_, home()));

    // Changes into the test's directory first: if the shell did run one of the touch commands, its
    // file would appear where the loop below looks.
    EXPECT_EQ(run_in_shell("cd " + kro_test::shell_quote(dir_.path()) + " && " + command),
              "SBBSCTRL=" + dir_.path() +
                  "/ctrl\n[addfiles]\n[-dir=bbs]\n[-file=IT'S $(touch X) `touch Y`.ZIP]\n"
                  "[-from=A;touch Z|<>$(id)']\n");
    for (const char* mark : {"X", "Y", "Z"}) {
        EXPECT_FALSE(kro_test::file_exists(dir_ / mark)) << mark;
    }
}

// change is a plain function pointer, so its lambdas can capture nothing; the test directory
// reaches them as root. Each text in says must occur in the hint.
struct HintCase {
    const char* label;
    void (*change)(protocol::QuarantineRecord& record, const std::string& root);
    std::vector<std::string> says;
};

std::ostream& operator<<(std::ostream& out, const HintCase& c) {
    return out << c.label;
}

// Adds only the parameter interface, because the fixture already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class SynchronetHint : public SynchronetListing, public ::testing::WithParamInterface<HintCase> {};

TEST_P(SynchronetHint, SaysWhatItCannotKnow) {
    // Runs after SetUp, so it alters a complete board and record, and before the hint, which must
    // see the change.
    GetParam().change(record_, dir_.path());
    const std::string hint = listing_hint(record_, home());
    for (const std::string& part : GetParam().says) {
        EXPECT_NE(hint.find(part), std::string::npos) << part << "\n" << hint;
    }
}

// What is unknown appears as a capitalized placeholder that the hint explains: CODE for a missing
// area, CTRL and EXEC for a board not found. A missing alias drops the -from word, so the line
// ends right after the file name. A name with a control character has no quoted form, so the
// command is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, SynchronetHint,
    ::testing::Values(
        HintCase{"no_area",
                 [](protocol::QuarantineRecord& r, const std::string&) { r.area.clear(); },
                 {" addfiles -dir=CODE -file=GAME.ZIP", "CODE is the directory's internal code"}},
        HintCase{"no_alias",
                 [](protocol::QuarantineRecord& r, const std::string&) { r.alias.clear(); },
                 {" -file=GAME.ZIP\n"}},
        HintCase{"no_board_beside_the_home",
                 [](protocol::QuarantineRecord&, const std::string& root) {
                     kro_test::remove_tree(root + "/ctrl");
                 },
                 {"  SBBSCTRL=CTRL EXEC/jsexec addfiles -dir=bbs",
                  "CTRL and EXEC are the board's ctrl/ and exec/ directories"}},
        HintCase{"a_name_with_a_control_character",
                 [](protocol::QuarantineRecord& r, const std::string&) { r.name = "A\x1B[2J.ZIP"; },
                 {"so no command is shown"}}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return info.param.label; });

// The board's kind picks the wording: here the hint names the directory and the sysop's own
// command. Only the board and area are set, and the home need not exist.
TEST(WwivListing, IsTheSysopsUploadCommand) {
    protocol::QuarantineRecord record;
    record.board = protocol::board_wwiv5;
    record.area = "Sysop";
    const std::string hint = listing_hint(record, "/bbs/kroscan");
    EXPECT_NE(hint.find("the directory Sysop, the sysop's //UPLOAD"), std::string::npos) << hint;
}

} // namespace
