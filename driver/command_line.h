#pragma once
// Options and the file argument of the command line.

constexpr int file_argument_size = 163;

// Returns 0, or -1 when an argument is longer than file_argument holds
// (the driver then shows the usage and ends with status 7).
int parse_command_line(int argc, char** argv, char* file_argument);
