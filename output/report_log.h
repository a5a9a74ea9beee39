#pragma once
// The terse account of the run in the BBS's sysop log of the day.

#include <cstdint>

extern int16_t log_handle; // 0 at start, -1 after a failed open

// The line that sets a single upload and a batch apart from the rest of the log.
inline constexpr char separator_line[] =
    "----------------------------------------------------------------";

// Appends one formatted piece to the log with one write; returns the bytes
// written or -1. A piece of any length reaches the log whole.
int log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void open_log();
void close_log();
void reset_report_log(); // closed, handle 0
