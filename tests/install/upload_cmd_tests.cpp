// The UPLOAD_CMD line in wwiv.ini: only that line changes.

#include <gtest/gtest.h>

#include <string>

#include "install/upload_cmd.h"

namespace {

// Serves twice: as the result expected of upload_cmd_value, and as the value the edit tests put
// into the file.
constexpr char value[] = "'/bbs/kroscan/kro-wwiv5-event' '%1' '%2' '%3' '%4' '%H' '%N'";

// A blank, parentheses, & and $ pass because the single quotes hold them. An empty string is the
// sign of refusal.
TEST(UploadCmdValue, QuotesEveryCodeAndRefusesWhatTheLineCannotCarry) {
    EXPECT_EQ(upload_cmd_value("/bbs/kroscan/kro-wwiv5-event"), value);
    EXPECT_EQ(upload_cmd_value("/srv/my bbs/(x)&$y/kro-wwiv5-event"),
              "'/srv/my bbs/(x)&$y/kro-wwiv5-event' '%1' '%2' '%3' '%4' '%H' '%N'");
    // Each path carries one refused character: either quote, a percent sign, a semicolon, a line
    // feed or a tab.
    for (const char* bad : {"/b'b/e", "/b\"b/e", "/b%b/e", "/b;b/e", "/b\nb/e", "/b\tb/e"}) {
        EXPECT_EQ(upload_cmd_value(bad), "") << bad;
    }
}

TEST(UploadCmdEdit, ReplacesTheLinesOfWwivAndKeepsEveryOtherByte) {
    // Two live lines in [WWIV], one commented out, and the same key in two other sections. The
    // last line has no line end, which must stay so.
    const std::string ini = "; head\r\n"
                            "[WWIV]\r\n"
                            "UPLOAD_CMD = old one\r\n"
                            "  UPLOAD_CMD=old two ; note\r\n"
                            ";UPLOAD_CMD = commented\r\n"
                            "SYSTEMNAME = x\r\n"
                            "[WWIV-2]\r\n"
                            "UPLOAD_CMD = node two\r\n"
                            "[OTHER]\r\n"
                            "UPLOAD_CMD = not ours";
    IniEdit edit;
    ASSERT_EQ(set_upload_cmd(ini, value, edit), 0);
    // The commented line is neither counted nor changed.
    EXPECT_EQ(edit.replaced, 2);
    // Both lines are written afresh, so the indent and the trailing note go, while CR LF stays.
    EXPECT_EQ(edit.text, "; head\r\n"
                         "[WWIV]\r\n"
                         "UPLOAD_CMD = " +
                             std::string(value) +
                             "\r\n"
                             "UPLOAD_CMD = " +
                             std::string(value) +
                             "\r\n"
                             ";UPLOAD_CMD = commented\r\n"
                             "SYSTEMNAME = x\r\n"
                             "[WWIV-2]\r\n"
                             "UPLOAD_CMD = node two\r\n"
                             "[OTHER]\r\n"
                             "UPLOAD_CMD = not ours");
    // WWIV-2 is reported because it sets its own UPLOAD_CMD; OTHER sets one too but is not listed.
    ASSERT_EQ(edit.overriding.size(), 1u);
    EXPECT_EQ(edit.overriding[0], "WWIV-2");

    // Editing the result again must give the same bytes, so a second run changes nothing.
    IniEdit again;
    ASSERT_EQ(set_upload_cmd(edit.text, value, again), 0);
    EXPECT_EQ(again.text, edit.text);
}

TEST(UploadCmdEdit, AddsOneLineAfterTheHeader) {
    IniEdit edit;
    ASSERT_EQ(set_upload_cmd("[WWIV]\nA = 1\n", value, edit), 0);
    EXPECT_EQ(edit.replaced, 0);
    EXPECT_EQ(edit.text, "[WWIV]\nUPLOAD_CMD = " + std::string(value) + "\nA = 1\n");
    // The same edit object is used again, so its text must be replaced, not added to. A header
    // without a line end gets one before the new line.
    ASSERT_EQ(set_upload_cmd("[WWIV]", value, edit), 0);
    EXPECT_EQ(edit.text, "[WWIV]\nUPLOAD_CMD = " + std::string(value) + "\n");
    // [WWIV-1] does not stand in for [WWIV]: without that exact section the edit fails with -1.
    EXPECT_EQ(set_upload_cmd("[WWIV-1]\nA = 1\n", value, edit), -1);
}

} // namespace
