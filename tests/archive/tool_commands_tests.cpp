/*
 * Checks the table of external archiver and scanner commands from three sides: whether the columns
 * of a row agree, which exact line a row gives for known values, and what happens at the edge of
 * the buffer. Rows are read through tool_command, which maps a number to its entry, and lines are
 * made by build_command from a row and a ToolArguments value. The tests share no state, so they
 * may run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/path_join.h"
#include "archive/tool_commands.h"
#include "host/child_runner.h"

namespace {

// Counts percent signs, not parsed conversions. A format such as "ARJ T %s" gives 1, but an
// escaped "%%" would give 2 and upset the comparison with the argument count.
int conversions(const char* format) {
    int count = 0;
    // The search resumes one past the last hit, or it would find the same sign for ever. With the
    // sign at the very end, c + 1 is the terminator and strchr answers null.
    for (const char* c = std::strchr(format, '%'); c != nullptr; c = std::strchr(c + 1, '%')) {
        ++count;
    }
    return count;
}

// Counts the used slots from the front up to the first none, so an argument placed behind a gap is
// not counted. The bound is tested before the slot is read, which keeps a row with every slot
// filled inside the array.
int named_arguments(const ToolCommand& command) {
    int count = 0;
    while (count < tool_argument_slots && command.arguments[count] != ToolArgument::none) {
        ++count;
    }
    return count;
}

// The table agrees with itself: its numbering, the tool named first in
// each line, one argument per conversion, and the route the runner will
// take from the redirections it holds.
TEST(ToolTable, RowsAreConsistent) {
    for (int number = 1; number <= tool_row_count; ++number) {
        SCOPED_TRACE(number);
        const ToolCommand* command = tool_command(static_cast<ToolRow>(number));
        // An assertion that ends the test, because the lines below dereference the entry.
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(static_cast<int>(command->row), number);
        const std::string format = command->format;
        // The tool must be the first word: in "PKUNZIP -t ..." the space is at index 7, so the
        // first seven characters are compared.
        EXPECT_EQ(format.substr(0, format.find(' ')), command->tool);
        EXPECT_EQ(conversions(command->format), named_arguments(*command));
        const bool redirected = format.find_first_of("<>") != std::string::npos;
        // Compared as two booleans, so it fails both ways: for a redirected row on another route,
        // and for an interpreter row without a redirection.
        EXPECT_EQ(command->route == ToolRoute::interpreter, redirected);
    }
    EXPECT_EQ(tool_command(ToolRow::none), nullptr);
    EXPECT_EQ(tool_command(static_cast<ToolRow>(tool_row_count + 1)), nullptr);
}

struct BuildCase {
    ToolRow row;
    const char* line;
};

class BuildCommand : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildCommand, EveryRowWithItsArgumentsInOrder) {
    // work_dir carries no trailing backslash, so the one after WORK in the expected lines has to
    // be added while the line is built.
    const ToolArguments values = {.upload_path = "C:\\UP\\FILE.ZIP",
                                  .work_dir = "WORK",
                                  .data_file = "C:\\GFILES\\KRO-SCAN.ADS"};
    char line[command_copy_size] = {};
    const int length = build_command(line, sizeof line, GetParam().row, values);
    EXPECT_EQ(length, static_cast<int>(std::strlen(GetParam().line)));
    EXPECT_STREQ(line, GetParam().line);
}

// A new row needs a new case here by hand, as nothing compares the number of cases with
// tool_row_count.
INSTANTIATE_TEST_SUITE_P(
    Rows, BuildCommand,
    ::testing::Values(
        BuildCase{ToolRow::arj_test, "ARJ T C:\\UP\\FILE.ZIP"},
        BuildCase{ToolRow::zip_test, "PKUNZIP -t C:\\UP\\FILE.ZIP"},
        BuildCase{ToolRow::lzh_test, "LHA t C:\\UP\\FILE.ZIP"},
        BuildCase{ToolRow::zoo_test, "ZOO -test C:\\UP\\FILE.ZIP"},
        BuildCase{ToolRow::arj_extract, "ARJ e -y C:\\UP\\FILE.ZIP WORK\\"},
        BuildCase{ToolRow::zip_extract, "PKUNZIP -o C:\\UP\\FILE.ZIP WORK\\"},
        BuildCase{ToolRow::lzh_extract, "LHA e C:\\UP\\FILE.ZIP WORK\\"},
        BuildCase{ToolRow::zoo_extract, "ZOO -e C:\\UP\\FILE.ZIP WORK\\"},
        BuildCase{ToolRow::scan_work, "SCAN /NOMEM /NOPAUSE /NOBREAK WORK\\*.*"},
        BuildCase{ToolRow::scan_file, "SCAN /NOMEM /NOPAUSE /NOBREAK C:\\UP\\FILE.ZIP"},
        BuildCase{ToolRow::arj_comment, "ARJ C -zC:\\GFILES\\KRO-SCAN.ADS C:\\UP\\FILE.ZIP"},
        BuildCase{ToolRow::zip_comment, "PKZIP -kz C:\\UP\\FILE.ZIP < C:\\GFILES\\KRO-SCAN.ADS"},
        BuildCase{ToolRow::arj_listing,
                  "ARJ l C:\\UP\\FILE.ZIP !C:\\GFILES\\KRO-SCAN.ADS >WORK\\KR-TEMP.LST"},
        BuildCase{ToolRow::arj_delete, "ARJ d C:\\UP\\FILE.ZIP !C:\\GFILES\\KRO-SCAN.ADS"},
        BuildCase{ToolRow::zip_listing,
                  "PKZIP -vb C:\\UP\\FILE.ZIP @C:\\GFILES\\KRO-SCAN.ADS >WORK\\KR-TEMP.LST"},
        BuildCase{ToolRow::zip_delete, "PKZIP -kd C:\\UP\\FILE.ZIP @C:\\GFILES\\KRO-SCAN.ADS"},
        BuildCase{ToolRow::lha_delete, "LHA d C:\\UP\\FILE.ZIP <C:\\GFILES\\KRO-SCAN.ADS"}));

// Built from fields of their full widths (an 80-character directory and a
// 12-character name, an 80-character log directory and work directory),
// every path fits the steps' path buffers and every line the runner's copy.
TEST(ToolTable, EveryRowFitsFromFieldsOfTheirWidths) {
    const std::string directory(80, 'D');
    // The log directory includes its closing backslash in its width, 79 + 1 = 80, while the upload
    // directory above has 80 characters and none.
    const std::string log_dir = std::string(79, 'L') + "\\";
    const std::string work(80, 'W');
    char upload[path_size] = {};
    char data_file[path_size] = {};
    ASSERT_EQ(join_path(upload, sizeof upload, directory.c_str(), "ABCDEFGH.ZIP"), 0);
    ASSERT_EQ(prefix_path(data_file, sizeof data_file, log_dir.c_str(), "KRO-SCAN.ADS"), 0);
    const ToolArguments values = {
        .upload_path = upload, .work_dir = work.c_str(), .data_file = data_file};
    for (int number = 1; number <= tool_row_count; ++number) {
        SCOPED_TRACE(number);
        char line[command_copy_size] = {};
        const int length = build_command(line, sizeof line, static_cast<ToolRow>(number), values);
        EXPECT_GT(length, 0);
        // This bound is independent of the buffer, so enlarging command_copy_size does not loosen
        // it.
        EXPECT_LT(length, 300);
    }
}

// "ARJ T " takes 6 characters. Paths of 8 and 9 give 14 and 15, and 15 plus the terminator fills
// the 16 bytes exactly; a path of 10 would need 17, so the answer is -1.
TEST(ToolTable, ALineThatDoesNotFitIsNeverCut) {
    char line[16] = {};
    std::memset(line, 'x', sizeof line);
    EXPECT_EQ(build_command(line, sizeof line, ToolRow::arj_test, {.upload_path = "C:\\A.ARJ"}),
              14);
    EXPECT_EQ(build_command(line, sizeof line, ToolRow::arj_test, {.upload_path = "C:\\AB.ARJ"}),
              15);
    EXPECT_EQ(build_command(line, sizeof line, ToolRow::arj_test, {.upload_path = "C:\\ABC.ARJ"}),
              -1);
    // The refused call must also clear the line that the call before it left in the buffer.
    EXPECT_STREQ(line, "");
}

// arj_extract needs a work directory besides the upload path, and here it is left out.
TEST(ToolTable, AMissingValueOrRowBuildsNothing) {
    char line[command_copy_size] = {};
    EXPECT_EQ(build_command(line, sizeof line, ToolRow::arj_extract, {.upload_path = "A.ARJ"}), -1);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(build_command(line, sizeof line, ToolRow::none, {.upload_path = "A.ARJ"}), -1);
}

} // namespace
