#pragma once
// Pieces the archive steps share: the failure ending, the refusal of a
// line that cannot be built, the work directory as a tool argument and the
// existence test.

#include <cstddef>
#include <cstdint>

#include "archive/tool_commands.h"

// A path or command line of `row` that does not fit its buffer is never
// cut and never run: logged as the child runner logs a line it cannot
// hold, and answered with its refusal, a failure of the step.
int16_t refuse_line(ToolRow row);
// The same for a path that does not fit: logged with the file name.
int16_t refuse_path(const char* name);

// The step's failure ending: bright fail colour, the screen text, then
// the caller logs its lines; `finish_failure` resets the colour and sets
// the exit status.
void begin_failure(const char* screen_text);
void finish_failure(int16_t status);

// `work_dir` as the tool table's lines take it, which add their own
// backslash: one trailing separator is dropped so that the line names the
// same files as a join_path() of the work directory. Returns 0, or -1 when
// there is no work directory or it does not fit.
int work_dir_argument(char* out, size_t capacity);

// True when the file exists (a test for existence only). A directory is
// no file here: DOS's existence test finds one by its name, but an upload,
// a comment file or an ad list that names a directory is not found, so it
// is never counted as a passed upload. A path that ends in a separator
// names nothing at all (dos::access).
bool file_exists(const char* path);
