#pragma once
// The child runner's word split on its own, for tests and fuzzers: cuts
// `copy` (a line of `length` characters, NUL-terminated, shorter than
// command_copy_size) into words in place exactly as run_command does.
// Returns the number of words, argv[count] then null, or -1 when there are
// more words than argv holds.

#include <cstddef>

#include "host/child_runner.h"

int split_command_words(char* copy, size_t length, char* argv[argument_slots]);
