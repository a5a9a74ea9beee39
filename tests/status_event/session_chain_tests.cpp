// The session file the event writes for KRO-SCAN: WWIV 5's form, the
// caller from the user base, the text files on drive G:.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status_event/session_chain.h"

namespace {

// Splits at each line feed and takes off one carriage return before it, noting in ends which
// ending the line had. "a\r\nb\n" gives "a" and "b" with ends "\r\n" and "\n"; the last line feed
// starts no further line. Entries are appended to ends, so pass it empty to keep both vectors in
// step.
std::vector<std::string> lines_of(const std::string& text, std::vector<std::string>& ends) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        const size_t stop = lf == std::string::npos ? text.size() : lf;
        // An empty line has no character of its own to look at; at the start of the text, stop - 1
        // would wrap around.
        const bool cr = stop > start && text[stop - 1] == '\r';
        lines.push_back(text.substr(start, stop - start - (cr ? 1 : 0)));
        ends.push_back(cr ? "\r\n" : "\n");
        start = stop + 1;
    }
    return lines;
}

TEST(SessionChain, IsWwiv5sFileForTheCallerOnTheLine) {
    ChainValues values;
    values.user_number = 7;
    values.alias = "KRO CALLER";
    values.real_name = "Test Caller";
    values.level = 50;
    values.ansi = true;
    values.remote = true;
    values.bbs_name = "My BBS";
    values.sysop_name = "The Sysop";
    values.log_name = "KRO-SCAN.LOG";
    std::vector<std::string> ends;

    const std::vector<std::string> lines = lines_of(chain_text(values), ends);

    // Must stop the test on failure, since fixed indexes up to 22 follow.
    ASSERT_EQ(lines.size(), 37u);
    for (size_t i = 0; i < ends.size(); ++i) {
        EXPECT_EQ(ends[i], i == 19 ? "\r\n" : "\n") << "line " << i + 1;
    }
    EXPECT_EQ(lines[0], "7");
    EXPECT_EQ(lines[1], "KRO CALLER");
    EXPECT_EQ(lines[2], "Test Caller");
    EXPECT_EQ(lines[10], "50");
    EXPECT_EQ(lines[13], "1");    // ANSI
    EXPECT_EQ(lines[14], "1");    // on the line
    EXPECT_EQ(lines[16], "G:\\"); // the text directory
    EXPECT_EQ(lines[18], "KRO-SCAN.LOG");
    EXPECT_EQ(lines[20], "1"); // COM port
    EXPECT_EQ(lines[21], "My BBS");
    EXPECT_EQ(lines[22], "The Sysop");
}

// The remote flag keeps its default here, and both the line flag and the COM port must then be 0.
TEST(SessionChain, NoCallerOnTheLineUsesNoPort) {
    ChainValues values;
    values.alias = "LOCAL";
    std::vector<std::string> ends;

    const std::vector<std::string> lines = lines_of(chain_text(values), ends);

    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[14], "0");
    EXPECT_EQ(lines[20], "0");
}

} // namespace
