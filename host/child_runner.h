#pragma once
// Runs one outside tool's command line as a child program, with the cursor
// kept and the local screen held while it runs.

#include <cstddef>
#include <cstdint>

// The command copy holds every line the tool table can build from fields
// of their specified widths (the longest is under 300 characters).
constexpr size_t command_copy_size = 512;
constexpr int argument_slots = 20; // 19 words and the end marker

// Runs `line` and returns the child's return-code word (direct route), the
// command's own result (interpreter route, when the line holds "<" or
// ">"), -1 when it could not be started, or result_refused (255) with the
// log line "Command line too long: %s" when the line does not fit.
int16_t run_command(const char* line);

int active_video_page();
void get_cursor(int& row, int& column); // counted from 1
void set_cursor(int row, int column);
void hold_local_screen(int on);
// Drops a screen hold left between an "on" and its "off" (tests).
void reset_child_runner();
