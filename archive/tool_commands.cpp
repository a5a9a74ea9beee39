/*
 * Turns a table row and the values a step has at hand into a finished command line. The row number
 * finds the record, the record's argument list picks values in the order its format needs them,
 * and one formatting call joins them. The order differs between rows: arj_comment takes the data
 * file before the upload, while zip_comment takes the upload first. A new or changed format must
 * therefore keep its conversions and its argument list in step.
 */
#include "archive/tool_commands.h"

#include <cstdio>

#include "protocol/tool_names.h"

namespace {

using enum ToolRoute;
using enum ToolArgument;

// Every line the program builds for an outside tool, in row order. The
// formats are what the tools are known to accept; nothing else of them is
// relied on beyond their exit codes and the listings the ad removal reads.
const ToolCommand tool_table[tool_row_count] = {
    {.row = ToolRow::arj_test,
     .tool = protocol::tool_arj,
     .format = "ARJ T %s",
     .arguments = {upload_path},
     .route = direct},
    {.row = ToolRow::zip_test,
     .tool = protocol::tool_pkunzip,
     .format = "PKUNZIP -t %-s",
     .arguments = {upload_path},
     .route = direct},
    {.row = ToolRow::lzh_test,
     .tool = protocol::tool_lha,
     .format = "LHA t %s",
     .arguments = {upload_path},
     .route = direct},
    {.row = ToolRow::zoo_test,
     .tool = protocol::tool_zoo,
     .format = "ZOO -test %s",
     .arguments = {upload_path},
     .route = direct},
    {.row = ToolRow::arj_extract,
     .tool = protocol::tool_arj,
     .format = "ARJ e -y %s %s\\",
     .arguments = {upload_path, work_dir},
     .route = direct},
    {.row = ToolRow::zip_extract,
     .tool = protocol::tool_pkunzip,
     .format = "PKUNZIP -o %s %s\\",
     .arguments = {upload_path, work_dir},
     .route = direct},
    {.row = ToolRow::lzh_extract,
     .tool = protocol::tool_lha,
     .format = "LHA e %s %s\\",
     .arguments = {upload_path, work_dir},
     .route = direct},
    {.row = ToolRow::zoo_extract,
     .tool = protocol::tool_zoo,
     .format = "ZOO -e %s %s\\",
     .arguments = {upload_path, work_dir},
     .route = direct},
    {.row = ToolRow::scan_work,
     .tool = protocol::tool_scan,
     .format = "SCAN /NOMEM /NOPAUSE /NOBREAK %s\\*.*",
     .arguments = {work_dir},
     .route = direct},
    {.row = ToolRow::scan_file,
     .tool = protocol::tool_scan,
     .format = "SCAN /NOMEM /NOPAUSE /NOBREAK %s",
     .arguments = {upload_path},
     .route = direct},
    {.row = ToolRow::arj_comment,
     .tool = protocol::tool_arj,
     .format = "ARJ C -z%s %s",
     .arguments = {data_file, upload_path},
     .route = direct},
    {.row = ToolRow::zip_comment,
     .tool = protocol::tool_pkzip,
     .format = "PKZIP -kz %s < %s",
     .arguments = {upload_path, data_file},
     .route = interpreter},
    {.row = ToolRow::arj_listing,
     .tool = protocol::tool_arj,
     .format = "ARJ l %s !%s >%s\\KR-TEMP.LST",
     .arguments = {upload_path, data_file, work_dir},
     .route = interpreter},
    {.row = ToolRow::arj_delete,
     .tool = protocol::tool_arj,
     .format = "ARJ d %s !%s",
     .arguments = {upload_path, data_file},
     .route = direct},
    {.row = ToolRow::zip_listing,
     .tool = protocol::tool_pkzip,
     .format = "PKZIP -vb %s @%s >%s\\KR-TEMP.LST",
     .arguments = {upload_path, data_file, work_dir},
     .route = interpreter},
    {.row = ToolRow::zip_delete,
     .tool = protocol::tool_pkzip,
     .format = "PKZIP -kd %s @%s",
     .arguments = {upload_path, data_file},
     .route = direct},
    {.row = ToolRow::lha_delete,
     .tool = protocol::tool_lha,
     .format = "LHA d %s <%s",
     .arguments = {upload_path, data_file},
     .route = interpreter},
};

} // namespace

static_assert(sizeof tool_table / sizeof tool_table[0] == tool_row_count);

const ToolCommand* tool_command(ToolRow row) {
    const int number = static_cast<int>(row);
    // Row numbers start at 1 and array places at 0, so lha_delete, number 17, is found at place
    // 16. ToolRow::none is 0 and fails the lower bound, which keeps number - 1 from going
    // negative.
    if (number < 1 || number > tool_row_count) {
        return nullptr;
    }
    return &tool_table[number - 1];
}

// The value that fills one conversion, or null when the step has none.
static const char* argument_value(ToolArgument argument, const ToolArguments& values) {
    switch (argument) {
    case ToolArgument::upload_path:
        return values.upload_path;
    case ToolArgument::work_dir:
        return values.work_dir;
    case ToolArgument::data_file:
        return values.data_file;
    case ToolArgument::none:
        break;
    }
    // Reached for ToolArgument::none and for a value outside the enum; build_command takes the
    // null as a missing value.
    return nullptr;
}

// For zip_extract with upload "C:\UP\A.ZIP" and work directory "C:\WORK" the result is "PKUNZIP -o
// C:\UP\A.ZIP C:\WORK\", and the return value is 31.
int build_command(char* out, size_t capacity, ToolRow row, const ToolArguments& values) {
    if (out == nullptr || capacity == 0) {
        return -1;
    }
    // Cleared before the first check that can fail, so the early returns below also leave an empty
    // line.
    out[0] = '\0';
    const ToolCommand* command = tool_command(row);
    if (command == nullptr) {
        return -1;
    }
    // All three slots are passed to snprintf whatever the row needs, so the unused ones hold an
    // empty string, not an unset pointer.
    const char* filled[tool_argument_slots] = {"", "", ""};
    for (int i = 0; i < tool_argument_slots; ++i) {
        // The first none ends the list, so a row's arguments must fill the slots from the front
        // without a gap.
        if (command->arguments[i] == ToolArgument::none) {
            break;
        }
        filled[i] = argument_value(command->arguments[i], values);
        // A value is required only if the row names it: run_removal sets no work directory, which
        // arj_delete does not need, while arj_listing would stop here without one.
        if (filled[i] == nullptr) {
            return -1;
        }
    }
    // The formats are the table's own constants, each with one string
    // conversion per named argument; the unused slots are ignored.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length =
        std::snprintf(out, capacity, command->format, filled[0], filled[1], filled[2]);
#pragma GCC diagnostic pop
    // snprintf returns the length the whole line would have had, without the terminator. A
    // 31-character line thus needs a capacity of 32; at 31 the buffer holds a cut line, which is
    // wiped.
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        out[0] = '\0';
        return -1;
    }
    return length;
}
