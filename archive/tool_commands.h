#pragma once
// The one table of every command line the program builds for the outside
// tools. Every step takes its line from here by row; no command text is
// written anywhere else.

#include <cstddef>
#include <cstdint>

// The rows of the table, numbered as the sysop's documentation numbers them.
enum class ToolRow : uint8_t {
    none = 0,         // the step has nothing to run for the kind
    arj_test = 1,     // upload path
    zip_test = 2,     // upload path
    lzh_test = 3,     // upload path
    zoo_test = 4,     // upload path
    arj_extract = 5,  // upload path, work directory
    zip_extract = 6,  // upload path, work directory
    lzh_extract = 7,  // upload path, work directory
    zoo_extract = 8,  // upload path, work directory
    scan_work = 9,    // work directory
    scan_file = 10,   // upload path
    arj_comment = 11, // comment file, upload path
    zip_comment = 12, // upload path, comment file (standard input)
    arj_listing = 13, // upload path, ad list, work directory
    arj_delete = 14,  // upload path, ad list
    zip_listing = 15, // upload path, ad list, work directory
    zip_delete = 16,  // upload path, ad list
    lha_delete = 17,  // upload path, ad list (standard input)
};
constexpr int tool_row_count = 17;

// How the child runner starts a line: one that holds "<" or ">" goes
// through the command interpreter, every other starts the tool directly.
enum class ToolRoute : uint8_t {
    direct,
    interpreter,
};

// What fills each "%s" of a format, in order.
enum class ToolArgument : uint8_t {
    none,        // no further conversion
    upload_path, // the upload (or nested archive) joined to its directory
    work_dir,    // the work directory; the format adds its own backslash
    data_file,   // the comment file or the ad list next to the sysop log
};
constexpr int tool_argument_slots = 3;

struct ToolCommand {
    ToolRow row;                                 // its own number, checked against its place
    const char* tool;                            // the program the line starts (its first word)
    const char* format;                          // printf format, only "%s" conversions
    ToolArgument arguments[tool_argument_slots]; // what fills them, in order
    ToolRoute route;                             // follows from the redirections in `format`
};

// The values a step has at hand; a row takes the ones it names.
struct ToolArguments {
    const char* upload_path = nullptr;
    const char* work_dir = nullptr;
    const char* data_file = nullptr;
};

// The row's record; null for ToolRow::none or a value outside the table.
const ToolCommand* tool_command(ToolRow row);

// Builds the row's line into `out`, each "%s" filled with the value its
// argument names. Returns the length, or -1 when the row is unknown, a
// value it needs is missing, or the line would not fit `capacity` (`out`
// is then empty: a cut line never runs).
int build_command(char* out, size_t capacity, ToolRow row, const ToolArguments& values);
