/*
 * Tests how list files and single paths become upload entries in DOS form. read_upload_list fills
 * the shared upload_table and upload_refused at matching indexes and returns the number of
 * entries; make_upload_entry handles one path and returns 0 or -1. A refused path leaves its
 * reason and its full text in RefusedPath. The tests also cover the two ways a long name gets
 * short: the DOS form of an existing file, or a plain cut where there is no such file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/path_join.h"
#include "platform/dos/paths.h"
#include "tests/driver/driver_fixture.h"

namespace kro_test {
namespace {

struct Entry {
    std::string directory;
    std::string name;
};

struct ListCase {
    const char* label;
    std::string content;
    std::vector<Entry> entries;
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) {
    return out << c.label;
}

class UploadList : public DriverTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(UploadList, MakesOneEntryPerLine) {
    const ListCase& c = GetParam();
    write_file(dir / "LIST.TXT", c.content);
    const int count = read_upload_list(dir.path().c_str(), "LIST.TXT");
    // A wrong count stops the test here, as the loop could otherwise index past the expected
    // entries.
    ASSERT_EQ(count, static_cast<int>(c.entries.size()));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(upload_table[i].directory), c.entries[i].directory) << i;
        EXPECT_EQ(std::string(upload_table[i].name), c.entries[i].name) << i;
        EXPECT_EQ(upload_refused[i].refused, 0) << i;
    }
    // Reading a list that opens writes nothing, even where its lines hold no word.
    EXPECT_EQ(console_text(), "");
    EXPECT_EQ(log_text(), "");
}

std::string thirty_lines() {
    std::string text;
    for (int i = 1; i <= 30; ++i) {
        text += "C:\\UP\\F" + std::to_string(i) + ".ZIP\r\n";
    }
    return text;
}
std::vector<Entry> first_25() {
    std::vector<Entry> entries;
    for (int i = 1; i <= 25; ++i) {
        entries.push_back({"C:\\UP", "F" + std::to_string(i) + ".ZIP"});
    }
    return entries;
}

// A line without a word still makes an entry, with both fields empty. A line longer than one read
// of 79 characters can make two: the first read of the last case holds X.ZIP and 74 blanks, the
// next one the other 6 blanks and Y.ZIP.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadList,
    ::testing::Values(
        ListCase{"two_lines",
                 "C:\\UP\\A.ZIP\r\nB.ARJ and other words\r\n",
                 {{"C:\\UP", "A.ZIP"}, {"", "B.ARJ"}}},
        ListCase{"drive_root", "C:\\A.ZIP\r\n", {{"C:", "A.ZIP"}}},
        ListCase{"root_kept", "\\A.ZIP\r\n", {{"\\", "A.ZIP"}}},
        ListCase{"long_parts_cut", "C:\\UP\\LONGFILENAME.ZIPX\r\n", {{"C:\\UP", "LONGFILE.ZIP"}}},
        ListCase{"empty_file", "", {}}, ListCase{"thirty_lines", thirty_lines(), first_25()},
        ListCase{"lines_without_word", "\r\n   \r\n", {{"", ""}, {"", ""}}},
        ListCase{"leading_spaces", "   C:\\UP\\A.ZIP\r\n", {{"C:\\UP", "A.ZIP"}}},
        ListCase{"directory_word", "C:\\UP\\\r\n", {{"C:\\UP", ""}}},
        ListCase{"tab_is_no_separator", "A.ZIP\tB\r\n", {{"", "A.ZIP"}}},
        ListCase{"bare_lf_lines", "A.ZIP\nB.ZIP\n", {{"", "A.ZIP"}, {"", "B.ZIP"}}},
        ListCase{"no_last_line_end", "A.ZIP", {{"", "A.ZIP"}}},
        // 79 characters fill one read; the line end left over is a line.
        ListCase{"line_of_79", std::string(75, 'A') + ".ZIP\r\n", {{"", "AAAAAAAA.ZIP"}, {"", ""}}},
        ListCase{"long_line_in_pieces",
                 "X.ZIP" + std::string(80, ' ') + "Y.ZIP\r\n",
                 {{"", "X.ZIP"}, {"", "Y.ZIP"}}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.label; });

// A list that cannot be opened gives zero entries. Its message ends in LF and then CR, the reverse
// of the list's own line ends, and the comparison is exact.
TEST_F(DriverTest, UnopenableListShowsItsMessageAndLogsNothing) {
    EXPECT_EQ(read_upload_list(dir.path().c_str(), "NONE.LST"), 0);
    EXPECT_EQ(console_text(), "Can't Open Response File " + dir.path() + "\\NONE.LST\n\r");
    EXPECT_EQ(log_text(), "");
}

// Outside names of real files are split by the name DOS sees, so a long
// name or one with a space or "<" never turns into another file's name.
struct OutsideCase {
    const char* label;
    const char* host_name;
};

std::ostream& operator<<(std::ostream& out, const OutsideCase& c) {
    return out << c.label;
}

class OutsideName : public DriverTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideName, ExistingFileGoesByItsDosForm) {
    const std::string host = dir / GetParam().host_name;
    write_file(host, "x");
    // Cut to 8 and 3 characters, LongUploadName.zip would match this name, and since the file
    // really exists the mistake would not show as a missing upload.
    write_file(dir / "LONGUPLO.ZIP", "another file"); // what a plain cut would name

    UploadEntry entry;
    RefusedPath refused;
    ASSERT_EQ(make_upload_entry(host.c_str(), entry, refused), 0);
    char expected[512];
    ASSERT_EQ(dos::dos_form(host.c_str(), expected, sizeof expected), 0);
    char joined[512];
    // Joining the two parts again lets the whole path be compared, so neither directory nor name
    // may differ from what dos_form gives.
    ASSERT_EQ(join_path(joined, sizeof joined, entry.directory, entry.name), 0);
    EXPECT_STREQ(joined, expected);
    EXPECT_STRNE(entry.name, "LONGUPLO.ZIP");
    EXPECT_EQ(std::string(entry.name).find_first_of(" <>"), std::string::npos) << entry.name;
    // The way back must reach the long host name, which shows that the short form still stands for
    // the same file.
    char host_again[512];
    ASSERT_EQ(dos::host_path(joined, host_again, sizeof host_again), 0);
    EXPECT_EQ(std::string(host_again), host);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideName,
                         ::testing::Values(OutsideCase{"long_name", "LongUploadName.zip"},
                                           OutsideCase{"space", "Long Upload.zip"},
                                           OutsideCase{"redirection", "LongUp<x>.zip"}),
                         [](const ::testing::TestParamInfo<OutsideCase>& info) {
                             return info.param.label;
                         });

// With no such file there is no DOS form to take over, so the base is cut at 8 characters:
// NOSUCHLONGNAME becomes NOSUCHLO.
TEST_F(DriverTest, MissingLongNameIsCut) {
    UploadEntry entry;
    RefusedPath refused;
    EXPECT_EQ(make_upload_entry("C:\\UP\\NOSUCHLONGNAME.ZIP", entry, refused), 0);
    EXPECT_STREQ(entry.directory, "C:\\UP");
    EXPECT_STREQ(entry.name, "NOSUCHLO.ZIP");
}

// A name no host file has may still hold a byte that would split or
// redirect a tool's command line: it is refused, never handed on.
struct BadNameCase {
    const char* label;
    const char* path;
};

std::ostream& operator<<(std::ostream& out, const BadNameCase& c) {
    return out << c.label;
}

class BadName : public DriverTest, public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(BadName, IsRefused) {
    UploadEntry entry;
    RefusedPath refused;
    EXPECT_EQ(make_upload_entry(GetParam().path, entry, refused), -1);
    EXPECT_EQ(refused.refused, refused_bad_name);
    // The refused text is kept uncut for messages, while the entry's directory is left empty.
    EXPECT_STREQ(refused.path, GetParam().path);
    EXPECT_STREQ(entry.directory, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, BadName,
                         ::testing::Values(BadNameCase{"space_in_name", "C:\\UP\\A B.ZIP"},
                                           BadNameCase{"redirect_out", "C:\\UP\\A>B.ZIP"},
                                           BadNameCase{"redirect_in", "C:\\UP\\<B.ZIP"},
                                           BadNameCase{"pipe", "C:\\UP\\A|B.ZIP"},
                                           BadNameCase{"space_in_directory", "C:\\MY UP\\A.ZIP"},
                                           BadNameCase{"redirect_in_directory", "C:\\U>P\\A.ZIP"},
                                           BadNameCase{"control_byte", "C:\\UP\\A\x01.ZIP"}),
                         [](const ::testing::TestParamInfo<BadNameCase>& info) {
                             return info.param.label;
                         });

// The refused word keeps its slot and is counted, so entry 1 still belongs to the second line of
// the list.
TEST_F(DriverTest, ListWordWithARedirectionIsRefused) {
    write_file(dir / "LIST.TXT", "C:\\UP\\A>B.ZIP\r\nC:\\UP\\C.ZIP\r\n");
    ASSERT_EQ(read_upload_list(dir.path().c_str(), "LIST.TXT"), 2);
    EXPECT_EQ(upload_refused[0].refused, refused_bad_name);
    EXPECT_EQ(upload_refused[1].refused, 0);
    EXPECT_STREQ(upload_table[1].name, "C.ZIP");
}

// The directory part is 1 + 70 + 1 = 72 characters. The name is kept but the directory is emptied,
// since a shortened one would name another place.
TEST_F(DriverTest, DirectoryTooLongIsRefusedNotCut) {
    const std::string path = "C:\\" + std::string(70, 'D') + "\\GAME.ZIP";
    UploadEntry entry;
    RefusedPath refused;
    EXPECT_EQ(make_upload_entry(path.c_str(), entry, refused), -1);
    EXPECT_EQ(refused.refused, refused_too_deep);
    EXPECT_EQ(std::string(refused.path), path);
    EXPECT_STREQ(entry.directory, "");
    EXPECT_STREQ(entry.name, "GAME.ZIP");
}

} // namespace
} // namespace kro_test
