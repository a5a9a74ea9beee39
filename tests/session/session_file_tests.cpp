#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/session_file.h"
#include "session/session_file_internal.h"
#include "tests/support/session_test_support.h"

namespace {

using session_test::ConsoleToFile;
using session_test::TempDir;

// The 32 lines a DOS board writes, one value per line.
const std::vector<std::string> board_lines = {
    "42",                // 1 user number
    "SYSOP",             // 2 alias
    "John Doe",          // 3 real name
    "KD1AB",             // 4 call sign
    "33",                // 5 age
    "M",                 // 6 sex
    "12.50",             // 7 gold
    "01/31/94",          // 8 last logon
    "80",                // 9 screen width
    "25",                // 10 screen lines
    "255",               // 11 security level
    "0",                 // 12 co-sysop
    "1",                 // 13 sysop
    "1",                 // 14 ANSI
    "1",                 // 15 remote
    "3600.00",           // 16 seconds left
    "C:\\BBS\\GFILES\\", // 17 text directory
    "C:\\BBS\\DATA\\",   // 18 data directory
    "SYSOP.LOG",         // 19 log of the day
    "14400",             // 20 modem speed
    "2",                 // 21 COM port
    "The Night Board",   // 22 BBS name
    "Joe Sysop",         // 23 sysop name
    "43200",             // 24 logon time
    "1800",              // 25 time on today
    "1024",              // 26 kB uploaded
    "3",                 // 27 files uploaded
    "2048",              // 28 kB downloaded
    "4",                 // 29 files downloaded
    "8N1",               // 30 line setting
    "19200",             // 31 port rate
    "7",                 // 32 node number
};

std::string join(const std::vector<std::string>& lines, const std::string& line_end) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + line_end;
    }
    return text;
}

void expect_board_fields(const SessionInfo& info) {
    EXPECT_EQ(info.user_number, 42);
    EXPECT_STREQ(info.alias, "SYSOP");
    EXPECT_STREQ(info.real_name, "John Doe");
    EXPECT_STREQ(info.call_sign, "KD1AB");
    EXPECT_EQ(info.age, 33);
    EXPECT_EQ(info.sex, 'M');
    EXPECT_DOUBLE_EQ(info.gold, 12.5);
    EXPECT_STREQ(info.last_logon, "01/31/94");
    EXPECT_EQ(info.screen_width, 80);
    EXPECT_EQ(info.screen_lines, 25);
    EXPECT_EQ(info.security_level, 255);
    EXPECT_EQ(info.co_sysop, 0);
    EXPECT_EQ(info.sysop, 1);
    EXPECT_EQ(info.ansi_enabled, 1);
    EXPECT_EQ(info.remote_active, 1);
    EXPECT_DOUBLE_EQ(info.seconds_left, 3600.0);
    EXPECT_STREQ(info.log_dir, "C:\\BBS\\GFILES\\");
    EXPECT_STREQ(info.data_dir, "C:\\BBS\\DATA\\");
    EXPECT_STREQ(info.log_path, "C:\\BBS\\GFILES\\SYSOP.LOG");
    EXPECT_STREQ(info.modem_speed, "14400");
    EXPECT_EQ(info.com_port, 2);
    EXPECT_STREQ(info.bbs_name, "The Night Board");
    EXPECT_STREQ(info.sysop_name, "Joe Sysop");
    EXPECT_EQ(info.logon_time, 43200);
    EXPECT_EQ(info.time_on_today, 1800);
    EXPECT_EQ(info.kb_uploaded, 1024);
    EXPECT_EQ(info.files_uploaded, 3);
    EXPECT_EQ(info.kb_downloaded, 2048);
    EXPECT_EQ(info.files_downloaded, 4);
    EXPECT_STREQ(info.line_setting, "8N1");
    EXPECT_EQ(info.port_rate, 19200);
    EXPECT_EQ(info.node_number, 7);
}

bool all_zero(const SessionInfo& info) {
    SessionInfo zero{};
    return std::memcmp(&info, &zero, sizeof info) == 0;
}

class SessionFile : public ::testing::Test {
  protected:
    void SetUp() override { reset_session_info(); }
    void TearDown() override { reset_session_info(); }

    // Writes `bytes` as the session file and reads it; returns the result.
    int read(const std::string& bytes, const std::string& host_name = "CHAIN.TXT") {
        session_test::write_file(dir.host(host_name), bytes);
        return read_session_file(dir.dos("CHAIN.TXT").c_str());
    }

    TempDir dir;
    ConsoleToFile console{dir};
};

// Every kind of line end a board may write gives the same record; only the
// LF of a CR LF pair is taken as part of the line end.
class SessionFileLineEnds : public SessionFile,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(SessionFileLineEnds, FillsEveryField) {
    ASSERT_EQ(read(join(board_lines, GetParam())), 0);
    expect_board_fields(session_info);
}

INSTANTIATE_TEST_SUITE_P(Ends, SessionFileLineEnds, ::testing::Values("\r\n", "\r", "\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "\r\n" ? std::string("CrLf")
                                    : std::string(info.param) == "\r" ? std::string("BareCr")
                                                                      : std::string("BareLf");
                         });

TEST_F(SessionFile, MixedLineEndsEachEndOneLine) {
    // CR LF, LF, CR in turn: no line swallows the next one's first byte.
    std::string text;
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (size_t i = 0; i < board_lines.size(); ++i) {
        text += board_lines[i] + ends[i % 3];
    }
    ASSERT_EQ(read(text), 0);
    expect_board_fields(session_info);
}

TEST_F(SessionFile, EmptyLinesBetweenCrLfPairsCount) {
    // "\r\n\r\n" is two lines, the second one empty.
    ASSERT_EQ(read("7\r\n\r\nJohn\r\n"), 0);
    EXPECT_EQ(session_info.user_number, 7);
    EXPECT_STREQ(session_info.alias, "");
    EXPECT_STREQ(session_info.real_name, "John");
}

TEST_F(SessionFile, ShortFileLeavesTheRestEmpty) {
    // An older board writes 15 lines; the last one has no line end and is
    // no line.
    std::vector<std::string> lines(board_lines.begin(), board_lines.begin() + 14);
    ASSERT_EQ(read(join(lines, "\r\n") + "1"), 0);
    EXPECT_EQ(session_info.user_number, 42);
    EXPECT_EQ(session_info.ansi_enabled, 1);
    EXPECT_EQ(session_info.remote_active, 0);
    EXPECT_STREQ(session_info.log_dir, "");
    EXPECT_STREQ(session_info.log_path, "");
    EXPECT_EQ(session_info.com_port, 0);
    EXPECT_STREQ(session_info.line_setting, "");
    EXPECT_EQ(session_info.port_rate, 0);
    EXPECT_EQ(session_info.node_number, 0);
}

TEST_F(SessionFile, NoLineEndAtAllGivesNoLines) {
    ASSERT_EQ(read("42"), 0);
    EXPECT_TRUE(all_zero(session_info));
}

TEST_F(SessionFile, EmptyFileGivesAnEmptyRecord) {
    ASSERT_EQ(read(""), 0);
    EXPECT_TRUE(all_zero(session_info));
}

TEST_F(SessionFile, MissingFileLeavesTheRecordAlone) {
    session_info.user_number = 99;
    std::strcpy(session_info.alias, "KEPT");
    EXPECT_LT(read_session_file(dir.dos("NOSUCH.TXT").c_str()), 0);
    EXPECT_EQ(session_info.user_number, 99);
    EXPECT_STREQ(session_info.alias, "KEPT");
}

TEST_F(SessionFile, OverLongLinesAreCutToTheirFields) {
    std::vector<std::string> lines = board_lines;
    lines[1] = std::string(40, 'A');                   // alias: 30 characters
    lines[2] = std::string(31, 'B');                   // real name: 30
    lines[3] = "CALLSIGN-LONG";                        // call sign: 8
    lines[7] = "01/31/1994";                           // last logon: 8
    lines[16] = "C:\\" + std::string(120, 'G') + "\\"; // text directory: 80
    lines[17] = std::string(600, 'D');                 // data directory: 80
    lines[19] = std::string(81, '9');                  // modem speed: 80
    lines[21] = std::string(90, 'N');                  // BBS name: 80
    lines[22] = std::string(200, 'S');                 // sysop name: 80
    lines[29] = "8N1XYZ";                              // line setting: 4
    std::string text = join(lines, "\r\n");
    // Line 22 starts before the 1024-byte limit and is cut by it.
    size_t bbs_name_start = text.find(std::string(90, 'N'));
    ASSERT_LT(bbs_name_start, 1024u);
    ASSERT_GT(bbs_name_start + 92, 1024u);
    ASSERT_EQ(read(text), 0);

    EXPECT_EQ(std::string(session_info.alias), std::string(30, 'A'));
    EXPECT_EQ(std::string(session_info.real_name), std::string(30, 'B'));
    EXPECT_STREQ(session_info.call_sign, "CALLSIGN");
    EXPECT_STREQ(session_info.last_logon, "01/31/19");
    EXPECT_EQ(session_info.sex, 'M');
    EXPECT_EQ(std::string(session_info.log_dir), ("C:\\" + std::string(120, 'G')).substr(0, 80));
    EXPECT_EQ(std::string(session_info.log_path), std::string(session_info.log_dir));
    EXPECT_EQ(std::string(session_info.data_dir), std::string(80, 'D'));
    EXPECT_EQ(std::string(session_info.modem_speed), std::string(80, '9'));
    EXPECT_EQ(session_info.com_port, 2);
    // The lines from 22 on lie beyond the first 1024 bytes.
    EXPECT_STREQ(session_info.bbs_name, "");
    EXPECT_STREQ(session_info.line_setting, "");
}

TEST_F(SessionFile, OverLongTextsDoNotSpillIntoTheirNeighbours) {
    std::vector<std::string> lines = board_lines;
    lines[21] = std::string(90, 'N');
    lines[22] = std::string(85, 'S');
    lines[29] = "8N1XYZ";
    ASSERT_EQ(read(join(lines, "\n")), 0);
    EXPECT_EQ(std::string(session_info.bbs_name), std::string(80, 'N'));
    EXPECT_EQ(std::string(session_info.sysop_name), std::string(80, 'S'));
    EXPECT_STREQ(session_info.line_setting, "8N1X");
    EXPECT_STREQ(session_info.modem_speed, "14400");
    EXPECT_STREQ(session_info.data_dir, "C:\\BBS\\DATA\\");
    EXPECT_STREQ(session_info.log_dir, "C:\\BBS\\GFILES\\");
    EXPECT_DOUBLE_EQ(session_info.gold, 12.5);
}

TEST_F(SessionFile, LogPathIsCutToEightyCharacters) {
    std::vector<std::string> lines = board_lines;
    lines[16] = "C:\\" + std::string(70, 'G') + "\\"; // 74 characters
    lines[18] = "SYSOPLOG.OF_THE_DAY";                // 19 more
    ASSERT_EQ(read(join(lines, "\r\n")), 0);
    std::string expected = (lines[16] + lines[18]).substr(0, 80);
    EXPECT_EQ(std::string(session_info.log_path), expected);
    EXPECT_EQ(std::string(session_info.log_dir), lines[16]);
}

TEST_F(SessionFile, OnlyTheFirst1024BytesAreRead) {
    // Line 1 is padded so that line 2 ends exactly at byte 1024 with its
    // CR LF; line 3 lies beyond.
    std::string first = std::string(1010, ' ') + "5";
    std::string second = "ABCDEFGHI";
    ASSERT_EQ(first.size() + 2 + second.size() + 2, 1024u);
    ASSERT_EQ(read(first + "\r\n" + second + "\r\nREAL NAME\r\n"), 0);
    EXPECT_EQ(session_info.user_number, 5);
    EXPECT_STREQ(session_info.alias, "ABCDEFGHI");
    EXPECT_STREQ(session_info.real_name, "");
}

TEST_F(SessionFile, ALineCutAtTheLimitIsDropped) {
    std::string first = std::string(1010, ' ') + "5";
    ASSERT_EQ(read(first + "\r\n" + std::string(40, 'X') + "\r\n"), 0);
    EXPECT_EQ(session_info.user_number, 5);
    EXPECT_STREQ(session_info.alias, "");
}

TEST_F(SessionFile, AThousandEmptyLinesAreHarmless) {
    // More line ends than the 50 lines taken.
    ASSERT_EQ(read(std::string(5000, '\n')), 0);
    EXPECT_TRUE(all_zero(session_info));
}

TEST_F(SessionFile, BinaryBytesStayInsideTheirFields) {
    std::string junk;
    for (int i = 1; i < 256; ++i) {
        if (i != '\r' && i != '\n') {
            junk += static_cast<char>(i);
        }
    }
    ASSERT_EQ(read("1\r\n" + junk + "\r\n" + junk + "\r\n"), 0);
    EXPECT_EQ(session_info.user_number, 1);
    EXPECT_EQ(std::memcmp(session_info.alias, junk.data(), 30), 0);
    EXPECT_EQ(session_info.alias[30], '\0');
    EXPECT_EQ(std::memcmp(session_info.real_name, junk.data(), 30), 0);
    EXPECT_EQ(session_info.real_name[30], '\0');
    EXPECT_EQ(session_info.call_sign[0], '\0');
}

// Numbers are read like atol and kept in their field's width; reals in
// single precision.
struct NumberCase {
    const char* name;
    int line; // the line the text goes on
    const char* text;
    long long expected;
};

class SessionFileNumbers : public SessionFile, public ::testing::WithParamInterface<NumberCase> {};

long long field_of_line(const SessionInfo& info, int line) {
    switch (line) {
    case 1:
        return info.user_number;
    case 9:
        return info.screen_width;
    case 21:
        return info.com_port;
    case 24:
        return info.logon_time;
    case 31:
        return info.port_rate;
    default:
        return -999999;
    }
}

TEST_P(SessionFileNumbers, KeepsTheFieldWidth) {
    std::vector<std::string> lines = board_lines;
    lines[static_cast<size_t>(GetParam().line - 1)] = GetParam().text;
    ASSERT_EQ(read(join(lines, "\r\n")), 0);
    EXPECT_EQ(field_of_line(session_info, GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionFileNumbers,
    ::testing::Values(NumberCase{"LettersOnly", 1, "SYSOP", 0},
                      NumberCase{"LeadingSpacesAndSign", 1, "  -12abc", -12},
                      NumberCase{"PlusSign", 9, "+132", 132}, NumberCase{"Empty", 9, "", 0},
                      NumberCase{"SixteenBitWraps", 1, "70000", 70000 - 65536},
                      NumberCase{"SixteenBitWrapsNegative", 21, "-70000", -70000 + 65536},
                      NumberCase{"SixteenBitTopBit", 9, "40000", 40000 - 65536},
                      NumberCase{"UnsignedRate", 31, "57600", 57600},
                      NumberCase{"UnsignedRateWraps", 31, "115200", 115200 - 65536},
                      NumberCase{"ThirtyTwoBit", 24, "86399", 86399},
                      NumberCase{"ThirtyTwoBitWraps", 24, "4294967297", 1},
                      NumberCase{"HugeDigitRun", 1, "99999999999999999999999", -1 /*low bits*/}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST_F(SessionFile, RealsAreReadInSinglePrecision) {
    std::vector<std::string> lines = board_lines;
    lines[6] = "      12.50";
    lines[15] = " 3.1";
    ASSERT_EQ(read(join(lines, "\r\n")), 0);
    EXPECT_EQ(session_info.gold, 12.5);
    EXPECT_EQ(session_info.seconds_left, static_cast<double>(3.1f));
    EXPECT_NE(session_info.seconds_left, 3.1);

    lines[6] = "plenty";
    lines[15] = "";
    ASSERT_EQ(read(join(lines, "\r\n")), 0);
    EXPECT_EQ(session_info.gold, 0.0);
    EXPECT_EQ(session_info.seconds_left, 0.0);
}

TEST_F(SessionFile, SexKeepsTheFirstCharacter) {
    std::vector<std::string> lines = board_lines;
    lines[5] = "Female";
    ASSERT_EQ(read(join(lines, "\r\n")), 0);
    EXPECT_EQ(session_info.sex, 'F');
    lines[5] = "";
    ASSERT_EQ(read(join(lines, "\r\n")), 0);
    EXPECT_EQ(session_info.sex, '\0');
}

TEST_F(SessionFile, TheFileALinuxBoardWrites) {
    // 37 lines with LF ends, only the modem-speed line ends in CR LF, the
    // reals padded to their width, the name in lower case on the host.
    std::vector<std::string> lines = {
        "1",
        "SYSOP",
        "System Operator",
        "",
        "30",
        "M",
        "      12.50",
        "01/31/24",
        "80",
        "25",
        "255",
        "0",
        "1",
        "1",
        "0",
        "  3600.00",
        "/home/bbs/gfiles/",
        "/home/bbs/data/",
        "sysop.log",
        "KB\r",
        "0",
        "Linux Board",
        "The Sysop",
        "3600",
        "120",
        "0",
        "0",
        "0",
        "0",
        "8N1",
        "38400",
        "1",
        "1",
        "/home/bbs/temp/1/",
        "/home/bbs/",
        "0",
        "telnet",
    };
    ASSERT_EQ(lines.size(), 37u);
    ASSERT_EQ(read(join(lines, "\n"), "chain.txt"), 0);
    EXPECT_EQ(session_info.user_number, 1);
    EXPECT_STREQ(session_info.alias, "SYSOP");
    EXPECT_STREQ(session_info.call_sign, "");
    EXPECT_EQ(session_info.gold, 12.5);
    EXPECT_EQ(session_info.seconds_left, 3600.0);
    EXPECT_EQ(session_info.screen_width, 80);
    EXPECT_EQ(session_info.ansi_enabled, 1);
    EXPECT_EQ(session_info.remote_active, 0);
    EXPECT_STREQ(session_info.log_dir, "/home/bbs/gfiles/");
    EXPECT_STREQ(session_info.log_path, "/home/bbs/gfiles/sysop.log");
    EXPECT_STREQ(session_info.modem_speed, "KB");
    EXPECT_EQ(session_info.com_port, 0);
    EXPECT_STREQ(session_info.bbs_name, "Linux Board");
    EXPECT_STREQ(session_info.sysop_name, "The Sysop");
    EXPECT_STREQ(session_info.line_setting, "8N1");
    EXPECT_EQ(session_info.port_rate, 38400);
    EXPECT_EQ(session_info.node_number, 1);
}

// Line 17 without a trailing separator: when it names a directory that is
// there, it is that directory, and the log is inside it; any other text is
// a prefix of the names, as it stands.
struct GfilesCase {
    const char* name;
    const char* line;     // line 17, below the test's directory
    const char* log_dir;  // what SessionInfo.log_dir holds then
    const char* log_path; // and the log path
};

std::ostream& operator<<(std::ostream& out, const GfilesCase& c) {
    return out << c.name;
}

class SessionFileGfiles : public SessionFile, public ::testing::WithParamInterface<GfilesCase> {};

TEST_P(SessionFileGfiles, LineSeventeenNamesItsDirectory) {
    ASSERT_EQ(::mkdir(dir.host("gfiles").c_str(), 0700), 0);
    session_test::write_file(dir.host("plain"), "a file, not a directory");
    const std::string base = dir.host();
    std::vector<std::string> lines = board_lines;
    lines[16] = base + GetParam().line;
    lines[18] = "inst-001.log";
    ASSERT_EQ(read(join(lines, "\n")), 0);
    EXPECT_EQ(session_info.log_dir, base + GetParam().log_dir);
    EXPECT_EQ(session_info.log_path, base + GetParam().log_path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionFileGfiles,
    ::testing::Values(GfilesCase{"Directory", "/gfiles", "/gfiles/", "/gfiles/inst-001.log"},
                      GfilesCase{"WithSeparator", "/gfiles/", "/gfiles/", "/gfiles/inst-001.log"},
                      GfilesCase{"DosSeparators", "\\gfiles", "\\gfiles\\",
                                 "\\gfiles\\inst-001.log"},
                      GfilesCase{"Missing", "/gf", "/gf", "/gfinst-001.log"},
                      GfilesCase{"AFile", "/plain", "/plain", "/plaininst-001.log"}),
    [](const ::testing::TestParamInfo<GfilesCase>& info) { return std::string(info.param.name); });

// A directory of 80 characters leaves no room for the separator: the text
// stays as it is, cut to its field as before.
TEST_F(SessionFile, GfilesFillingItsFieldStaysAsItIs) {
    std::string name = dir.host();
    name += "/" + std::string(79 - name.size(), 'g');
    ASSERT_EQ(name.size(), 80u);
    ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
    std::vector<std::string> lines = board_lines;
    lines[16] = name;
    ASSERT_EQ(read(join(lines, "\r\n")), 0);
    EXPECT_EQ(session_info.log_dir, name);
    EXPECT_EQ(session_info.log_path, name);
}

// The separator takes one place of the log path: the log name is cut one
// character shorter, the whole still within its field.
TEST_F(SessionFile, GfilesSeparatorKeepsTheLogPathInItsField) {
    std::string name = dir.host();
    name += "/" + std::string(69 - name.size(), 'g');
    ASSERT_EQ(name.size(), 70u);
    ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
    std::vector<std::string> lines = board_lines;
    lines[16] = name;
    lines[18] = "inst-001-of-the-day.log";
    ASSERT_EQ(read(join(lines, "\r\n")), 0);
    EXPECT_EQ(session_info.log_dir, name + "/");
    EXPECT_EQ(session_info.log_path, name + "/inst-001-");
}

TEST_F(SessionFile, BytesInMemoryReadLikeTheFile) {
    std::string text = join(board_lines, "\r\n");
    SessionInfo from_memory{};
    fill_session_info(text.data(), text.size(), from_memory);
    ASSERT_EQ(read(text), 0);
    EXPECT_EQ(std::memcmp(&from_memory, &session_info, sizeof from_memory), 0);

    // Only the first 1024 bytes count here as well.
    std::string padded = std::string(1010, ' ') + "5\r\nABCDEFGHI\r\nREAL NAME\r\n";
    SessionInfo limited{};
    fill_session_info(padded.data(), padded.size(), limited);
    EXPECT_EQ(limited.user_number, 5);
    EXPECT_STREQ(limited.alias, "ABCDEFGHI");
    EXPECT_STREQ(limited.real_name, "");
}

TEST_F(SessionFile, ResetClearsTheRecord) {
    ASSERT_EQ(read(join(board_lines, "\r\n")), 0);
    reset_session_info();
    EXPECT_TRUE(all_zero(session_info));
}

} // namespace
